#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>

#include "app/AppContext.h"
#include "fixtures/TestSupport.h"
#include "gui/GuiFixtures.h"
#include "map/ACGPSDataList.h"
#include "map/widgets/CMapDlg.h"
#include "platform/RecordingShell.h"
#include "playback/Player.h"
#include "playback/PlayerCore.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/PlaybackControls.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictureWidth = 320;  // 4:3, narrower than the 4-window layout's cells
constexpr int kPictureHeight = 240;
constexpr int kWaitMs = 30000;

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QTest::qWait(10);
    }
    return true;
}

QVariant Eval(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitUntil([&] { return done; });
    return result;
}

// Paint events by widget: the regions each one painted.
class PaintRecorder : public QObject {
  public:
    void Watch(QWidget* widget) { widget->installEventFilter(this); }
    std::map<QObject*, std::vector<QRegion>> regions;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions[watched].push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// The real main window on a program folder of its own: the map pages of
// the build, route mode on (the whole pre-scanned track is drawn), the
// 4-window layout, snapshots into a folder of the test.
class WindowDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory_symlink(testsupport::BuildDir() / "images", dir_ / "images");
        testsupport::WriteFile(dir_ / "setting.ini",
                               "[Lumenfield]\nMapType=2\nMapPlayBack=1\n"
                               "SnapshotPath=" +
                                   (dir_ / "snap").string() + "/\n[ScreenConfig]\nScreenNum=4\n");
        context_ = std::make_unique<AppContext>(QString::fromStdString(dir_.path().string()));
        context_->SetShell(&shell_);
        context_->GetLanguage().LoadLanguage();
        context_->SetMapType(kMapOsm);  // as start-up reads it from the settings
        recording_ = FourChannelRecording("gui_drawing", kPictureWidth, kPictureHeight);
        ASSERT_FALSE(recording_.empty());
    }
    void TearDown() override {
        dlg_.reset();
        context_.reset();
    }
    void Open() {
        dlg_ = std::make_unique<COrvexDlg>(*context_, QString::fromStdString(recording_));
        dlg_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    }
    GCEVideoDialog* Window(int channel) const { return dlg_->Layout()->Window(channel); }
    void WaitForPictures(int count) {
        ASSERT_TRUE(WaitUntil([&] {
            for (int c = 0; c < 4; ++c)
                if (Window(c)->ShownCount() < count) return false;
            return true;
        })) << "pictures do not reach all four windows";
    }
    void Pause() {
        ASSERT_EQ(dlg_->Core().PlayMode(), kPlayingForward);
        dlg_->Command(ctl::kPlay);
        ASSERT_EQ(dlg_->Core().PlayMode(), kPausedForward);
        QTest::qWait(500);  // the last pictures on their way are shown
    }
    // The next image the window is given, after something asked for it.
    void WaitForNewImage(GCEVideoDialog* window, int received_before) {
        ASSERT_TRUE(WaitUntil([&] { return window->ReceivedCount() > received_before; }));
        QTest::qWait(50);
        QApplication::processEvents();
    }
    fs::path LatestSnapshot() const {
        fs::path latest;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "snap", ec))
            if (entry.path().extension() == ".bmp" && entry.path() > latest) latest = entry.path();
        return latest;
    }
    QImage TakeSnapshot(const fs::path& previous = {}) {
        dlg_->Command(ctl::kSnapshot);
        fs::path path;
        EXPECT_TRUE(WaitUntil([&] {
            path = LatestSnapshot();
            return !path.empty() && path != previous && fs::file_size(path) > 0;
        }));
        QTest::qWait(200);  // written out
        return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    }

    testsupport::TempDir dir_;
    RecordingShell shell_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<COrvexDlg> dlg_;
    std::string recording_;
};

// Median grey-level difference between the window's drawing and the full
// picture, on a grid inside the picture rectangle, with window points
// mapped into the picture by the placement given.
double MedianDifference(const QImage& drawn, const QImage& picture, const PicturePlacement& place) {
    std::vector<int> differences;
    for (int i = 1; i <= 9; ++i) {
        for (int j = 1; j <= 9; ++j) {
            const int wx = place.x + place.width * i / 10;
            const int wy = place.y + place.height * j / 10;
            const int px = place.crop_x + (wx - place.x) * place.crop_width / place.width;
            const int py = place.crop_y + (wy - place.y) * place.crop_height / place.height;
            differences.push_back(
                std::abs(qGray(drawn.pixel(wx, wy)) - qGray(picture.pixel(px, py))));
        }
    }
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2,
                     differences.end());
    return differences[differences.size() / 2];
}

bool IsBlack(QRgb c) {
    return qRed(c) < 24 && qGreen(c) < 24 && qBlue(c) < 24;
}

void Wheel(QWidget* widget, const QPoint& at, int notches) {
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(),
                      QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// The map page is not made before the map is shown, while the pre-scan's
// track keeps arriving; shown, the browser sits in a native window of its
// own inside the main window, whose own window stays a raster window, and
// the page draws every track point that came before it existed.
TEST_F(WindowDrawing, MapPageIsMadeAtTheFirstShowInItsOwnWindow) {
    Open();
    ACGPSDataList& track = dlg_->Map()->Feeder().Track();
    auto track_count = [&] {
        ACObjectLock lock(track);
        return track.Count();
    };
    ASSERT_TRUE(WaitUntil([&] { return track_count() > 10; })) << "no pre-scanned track";
    WaitForPictures(5);
    EXPECT_EQ(dlg_->Map()->View(), nullptr);
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<QWebEngineView*>(w), nullptr) << "a browser exists before the map";

    dlg_->Command(ctl::kMap);
    QWebEngineView* view = dlg_->Map()->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return Eval(view, "typeof MapPage !== 'undefined' && MapPage.state.ready").toBool();
    })) << "the map page did not load";
    ASSERT_TRUE(WaitUntil([&] {
        return Eval(view, "MapPage.state.route.length").toInt() == track_count();
    })) << "route "
        << Eval(view, "MapPage.state.route.length").toInt() << " of " << track_count();

    ASSERT_NE(dlg_->windowHandle(), nullptr);
    EXPECT_EQ(dlg_->windowHandle()->surfaceType(), QSurface::RasterSurface);
    QWidget* browser = view->window();
    ASSERT_NE(browser, dlg_.get());
    ASSERT_NE(browser->windowHandle(), nullptr);
    bool embedded = false;
    for (QWindow* w = browser->windowHandle()->parent(); w; w = w->parent())
        embedded = embedded || w == dlg_->windowHandle();
    EXPECT_TRUE(embedded) << "the browser's window is not a child of the main window";
    EXPECT_TRUE(browser->isVisible());

    // Back to the list: the browser's window goes with the panel.
    dlg_->Command(ctl::kOpenFile);
    EXPECT_FALSE(dlg_->Map()->isVisible());
    EXPECT_EQ(dlg_->windowHandle()->surfaceType(), QSurface::RasterSurface);
}

// While playing, each window paints only the rectangle its pictures cover,
// never more often than pictures arrive, is given each picture once, and
// nothing behind it paints; paused, the picture on screen is repainted
// without being converted again.
TEST_F(WindowDrawing, PicturesPaintOnlyTheirWindowsAndAreConvertedOnce) {
    Open();
    WaitForPictures(10);
    PaintRecorder paints;
    paints.Watch(dlg_.get());
    paints.Watch(dlg_->Layout());
    int received[4], painted[4], repeated[4];
    for (int c = 0; c < 4; ++c) {
        paints.Watch(Window(c));
        received[c] = Window(c)->ReceivedCount();
        painted[c] = Window(c)->PaintedCount();
        repeated[c] = Window(c)->RepeatedCount();
    }
    QTest::qWait(2000);
    const QRect layout_area = dlg_->Layout()->geometry();
    EXPECT_TRUE(paints.regions[dlg_->Layout()].empty()) << "the layout behind the windows painted";
    for (const QRegion& region : paints.regions[dlg_.get()])
        EXPECT_FALSE(region.intersects(layout_area)) << "the main window painted under the videos";
    for (int c = 0; c < 4; ++c) {
        GCEVideoDialog* w = Window(c);
        const QRect picture = w->PictureRect();
        ASSERT_LT(picture.width(), w->width()) << "the 4:3 picture is letterboxed";
        ASSERT_FALSE(paints.regions[w].empty()) << "window " << c;
        for (const QRegion& region : paints.regions[w])
            EXPECT_EQ(region.boundingRect(), picture) << "window " << c;
        // One more paint than pictures given: a picture given just before the
        // count started, painted after.
        EXPECT_LE(w->PaintedCount() - painted[c], w->ReceivedCount() - received[c] + 1)
            << "window " << c << " painted more often than it was given pictures";
        EXPECT_GT(w->ReceivedCount() - received[c], 25) << "window " << c;
        EXPECT_EQ(w->RepeatedCount(), repeated[c])
            << "window " << c << " was given a picture it already had";
    }

    Pause();
    for (int c = 0; c < 4; ++c) received[c] = Window(c)->ReceivedCount();
    QTest::qWait(1000);  // a paused slot repaints its picture five times a second
    for (int c = 0; c < 4; ++c) {
        const int before = Window(c)->PaintedCount();
        Window(c)->repaint();
        EXPECT_EQ(Window(c)->PaintedCount(), before + 1);
        EXPECT_EQ(Window(c)->ReceivedCount(), received[c]) << "window " << c << " converted again";
        EXPECT_EQ(Window(c)->RepeatedCount(), repeated[c]) << "window " << c;
    }
}

// The drawn picture follows the geometry: letterboxed by default, stretched
// from the context menu, zoomed around the pointer by the wheel, moved by a
// drag, reset by Ctrl+double-click; a snapshot of a zoomed window holds the
// whole picture.
TEST_F(WindowDrawing, AspectZoomAndPanDrawThePictureAsComputed) {
    Open();
    WaitForPictures(10);
    Pause();
    GCEVideoDialog* w = Window(0);
    const QImage picture = TakeSnapshot();
    ASSERT_EQ(picture.size(), QSize(kPictureWidth, kPictureHeight));

    auto placement = [&] { return PlacePicture(w->GetGeometry(), kPictureWidth, kPictureHeight); };
    auto drawn = [&] { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };

    // Letterboxed: the picture at 4:3 in the middle, black bars beside it.
    PicturePlacement place = placement();
    EXPECT_EQ(w->PictureRect(), QRect(place.x, place.y, place.width, place.height));
    EXPECT_NEAR(double(place.width) / place.height, 4.0 / 3.0, 0.02);
    EXPECT_EQ(place.height, w->height());
    QImage shown = drawn();
    EXPECT_TRUE(IsBlack(shown.pixel(place.x / 2, w->height() / 2)));
    EXPECT_TRUE(IsBlack(shown.pixel(w->width() - place.x / 2, w->height() / 2)));
    EXPECT_LT(MedianDifference(shown, picture, place), 12);

    // Stretched over the window from the context menu, and back.
    auto menu_item = [&](const QString& text) {
        std::unique_ptr<QMenu> menu(dlg_->Layout()->BuildContextMenu(0, nullptr));
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    };
    int before = w->ReceivedCount();
    menu_item("Stretch to Window");
    WaitForNewImage(w, before);
    place = placement();
    EXPECT_EQ(QRect(place.x, place.y, place.width, place.height), w->rect());
    shown = drawn();
    EXPECT_FALSE(IsBlack(shown.pixel(4, w->height() / 2)));
    EXPECT_LT(MedianDifference(shown, picture, place), 12);
    EXPECT_EQ(context_->GetSettings().Get(setting::kKeepAspectRatio), 0);
    before = w->ReceivedCount();
    menu_item("Stretch to Window");
    WaitForNewImage(w, before);
    EXPECT_EQ(context_->GetSettings().Get(setting::kKeepAspectRatio), 1);

    // Two wheel notches over a point right of the centre: the picture point
    // under the pointer stays under it.
    const PicturePlacement whole = placement();
    const QPoint at(whole.x + whole.width * 3 / 4, whole.y + whole.height / 3);
    const QPointF under(whole.crop_x + double(at.x() - whole.x) * whole.crop_width / whole.width,
                        whole.crop_y + double(at.y() - whole.y) * whole.crop_height / whole.height);
    before = w->ReceivedCount();
    Wheel(w, at, 2);
    WaitForNewImage(w, before);
    EXPECT_NEAR(w->Zoom(), GCEVideoDialog::kZoomStep * GCEVideoDialog::kZoomStep, 1e-9);
    place = placement();
    const double still_x = place.crop_x + double(at.x() - place.x) * place.crop_width / place.width;
    const double still_y =
        place.crop_y + double(at.y() - place.y) * place.crop_height / place.height;
    EXPECT_NEAR(still_x, under.x(), 2.0);
    EXPECT_NEAR(still_y, under.y(), 2.0);
    shown = drawn();
    EXPECT_LT(MedianDifference(shown, picture, place), 12);
    // The drawing is the zoomed part, not the whole picture.
    EXPECT_GT(MedianDifference(shown, picture, whole), 2 * MedianDifference(shown, picture, place));

    // A drag moves the zoomed picture with the pointer.
    before = w->ReceivedCount();
    const PicturePlacement zoomed = place;
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(w, at - QPoint(40, 0));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at - QPoint(40, 0));
    WaitForNewImage(w, before);
    place = placement();
    EXPECT_NEAR(place.crop_x - zoomed.crop_x, 40.0 * zoomed.crop_width / zoomed.width, 2.0);
    EXPECT_EQ(place.crop_y, zoomed.crop_y);
    EXPECT_EQ(dlg_->Layout()->PositionOf(0), 0) << "the drag swapped windows";
    EXPECT_LT(MedianDifference(drawn(), picture, place), 12);

    // A snapshot of the zoomed window is the whole picture.
    const QImage zoomed_snapshot = TakeSnapshot(LatestSnapshot());
    EXPECT_EQ(zoomed_snapshot.size(), picture.size());
    EXPECT_EQ(zoomed_snapshot, picture);

    // Ctrl+double-click: the whole picture again, and no single mode.
    before = w->ReceivedCount();
    QTest::mouseDClick(w, Qt::LeftButton, Qt::ControlModifier, at);
    WaitForNewImage(w, before);
    EXPECT_EQ(w->Zoom(), 1.0);
    EXPECT_EQ(dlg_->Layout()->Single(), -1);
    EXPECT_LT(MedianDifference(drawn(), picture, placement()), 12);
}
