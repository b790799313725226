/*
 * Starts the built program as a separate process on a test display and judges it from outside, by
 * its pixels and the files it writes. Installed prepares a private program folder, FindWindow
 * locates the window through xdotool, and Grab takes pictures of that part of the screen. Button
 * and picture positions are computed with the program's own geometry functions from the window's
 * size, so a layout change moves the test along with it. Spread tells a picture from a blank area,
 * Difference tells motion from a still, and Click presses the controls.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include "gui/GuiFixtures.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"
#include "ui/MainWindowGeometry.h"
#include "ui/PlaybackControls.h"
#include "ui/VideoLayoutGeometry.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// The program copied into a fresh folder (its program folder) with its
// runtime files and a settings file of the test's own.
struct Installed {
    // Declared first because the constructor builds the other paths from it.
    TempDir dir;
    fs::path program;
    fs::path snapshots;

    Installed() {
        const fs::path build = testsupport::BuildDir();
        program = dir / "varrow";
        fs::copy_file(build / "varrow", program);
        for (const char* folder : {"Language", "images"}) {
            if (fs::exists(build / folder))
                fs::copy(build / folder, dir / folder, fs::copy_options::recursive);
        }
        // The folder is not created here; HasSnapshot takes a missing folder as no snapshot yet.
        snapshots = dir / "snap";
        testsupport::WriteFile(dir / "setting.ini", "[Lumenfield]\nSnapshotPath=" +
                                                        snapshots.string() +
                                                        "/\n[ScreenConfig]\nScreenNum=4\n");
    }
};

// The rectangle is in screen coordinates and means something only when found is true.
struct WindowPlace {
    QRect rect;
    bool found = false;
};

// The main window's place on the screen, by its title.
WindowPlace FindWindow(const std::string& title) {
    WindowPlace place;
    std::string id;
    // With --sync the search waits for the window to appear, and timeout ends it after 60 seconds.
    // The title goes into a quoted, anchored pattern, so it must hold no single quote, and regex
    // signs would act as such. A failed search shows as empty output, since the pipe's status is
    // that of head.
    testsupport::RunCommand("timeout 60 xdotool search --sync --onlyvisible --name '^" + title +
                                "$' 2>/dev/null | head -1",
                            &id);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    std::string out;
    if (id.empty() ||
        testsupport::RunCommand("xdotool getwindowgeometry --shell " + id, &out) != 0)
        return place;
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream lines(out);
    std::string line;
    // Each line is a NAME=value pair: "WIDTH=1024" cut after 6 characters gives 1024. Lines with
    // other names are passed over.
    while (std::getline(lines, line)) {
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
        if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
    }
    place.rect = QRect(x, y, w, h);
    place.found = w > 0 && h > 0;
    return place;
}

// Window 0 means the whole screen, so whatever covers the player is grabbed too. The image starts
// at the rectangle's corner, which makes later areas relative to the window.
QImage Grab(const QRect& rect) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Spread of the grey levels: a blank or single-colour area has almost none.
double Spread(const QImage& image, const QRect& area) {
    // Standard deviation from running sums, over every second pixel both ways. Half the samples at
    // 100 and half at 120 give a mean of 110 and a spread of 10. The area must lie inside the
    // image and not be empty.
    double sum = 0, square = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const double v = qGray(image.pixel(x, y));
            sum += v;
            square += v * v;
            ++n;
        }
    }
    const double mean = sum / n;
    // Rounding can push the variance of an even area slightly below zero, which sqrt would turn
    // into NaN.
    return std::sqrt(std::max(0.0, square / n - mean * mean));
}

// Mean change in grey level per sampled pixel: one sample in twenty changing by 40 levels gives 2.
// Both images must cover the area.
double Difference(const QImage& a, const QImage& b, const QRect& area) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
            ++n;
        }
    }
    return sum / n;
}

void Click(const QPoint& p) {
    testsupport::RunCommand("xdotool mousemove " + std::to_string(p.x()) + " " +
                            std::to_string(p.y()) + " click 1");
}

bool HasSnapshot(const fs::path& folder) {
    // The error code keeps a folder that does not exist yet from throwing while the test polls.
    std::error_code ec;
    if (!fs::exists(folder, ec)) return false;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.path().extension() == ".bmp" && entry.file_size() > 0) return true;
    return false;
}

TEST(PlayerWindow, PlaysFourChannelsAndTakesASnapshot) {
    if (!std::getenv("VARROW_XVFB_DISPLAY")) GTEST_SKIP() << "no test display";
    if (testsupport::RunCommand("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is missing";
    const std::string recording = FourChannelRecording("gui_four", 352, 288);
    ASSERT_FALSE(recording.empty());
    // Declared before the process, so it is destroyed after it: on an early return QProcess ends
    // the program before its folder is removed.
    Installed installed;

    QProcess player;
    player.setProgram(QString::fromStdString(installed.program.string()));
    player.setArguments({QString::fromStdString(recording)});
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start();
    ASSERT_TRUE(player.waitForStarted(10000));

    const WindowPlace window = FindWindow("Monitor Client");
    ASSERT_TRUE(window.found);
    const MainWindowGeometry g = ComputeMainGeometry(window.rect.size(), 1, false, 1);
    const QRect layout = g.layout.translated(window.rect.topLeft());
    std::this_thread::sleep_for(std::chrono::seconds(4));  // scan, open, first pictures

    const QImage first = Grab(window.rect);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QImage second = Grab(window.rect);
    const auto cells = LayoutCells(LayoutStyle::kUniform, 4, layout.width(), layout.height());
    for (int k = 0; k < 4; ++k) {
        // Cells are relative to the layout, so they are shifted to match the grabbed image. Taking
        // 6 pixels off each side keeps frames and neighbouring cells out of the measurement.
        const QRect cell = cells[k].translated(g.layout.topLeft()).adjusted(6, 6, -6, -6);
        EXPECT_GT(Spread(second, cell), 8.0) << "window " << k << " shows no picture";
        EXPECT_GT(Difference(first, second, cell), 1.0) << "window " << k << " does not move";
    }
    // The sensor panel follows the position: its slider and time text change.
    EXPECT_GT(Difference(first, second, g.wave.adjusted(2, 2, -2, -2)), 0.05)
        << "the position does not advance";

    // Control rectangles are relative to the window while Click wants screen coordinates, hence
    // the added corner.
    Click(window.rect.topLeft() + g.controls.at(ctl::kSnapshot).center());
    bool snapped = false;
    // Up to 50 polls of 100 ms give the program about five seconds to write the file.
    for (int i = 0; i < 50 && !snapped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        snapped = HasSnapshot(installed.snapshots);
    }
    EXPECT_TRUE(snapped) << "no snapshot in " << installed.snapshots;

    Click(window.rect.topLeft() + g.controls.at(ctl::kClose).center());
    if (!player.waitForFinished(15000)) {
        ADD_FAILURE() << "the program did not close";
        // Killing and then waiting makes sure the process is gone before the test goes on to
        // remove the folder.
        player.kill();
        player.waitForFinished();
    }
}

}  // namespace
