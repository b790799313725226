#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "app/widgets/CSetting.h"
#include "catalogue/widgets/CRecTpyeSearch.h"
#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "map/widgets/CMapDlg.h"
#include "platform/RecordingShell.h"
#include "playback/Player.h"
#include "playback/PlayerCore.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/MainWindowKeys.h"
#include "ui/PlaybackControls.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

constexpr int kFrameMs = 40;  // 25 pictures a second

// A four-channel KVR recording of 24 seconds and a one-channel FLV
// recording, in folders of their own; made once per run.
struct Recordings {
    std::string four;
    std::string one;
};

const Recordings& Made() {
    static const Recordings made = [] {
        Recordings r;
        fixture::RecordingSpec spec;
        spec.video = {176, 144, 25, 25};
        spec.channels = 4;
        spec.seconds = 24;
        r.four = testsupport::WriteKvrFile(testsupport::FixtureCacheDir() / "keys_four", spec);
        spec.channels = 1;
        spec.seconds = 3;
        spec.start.minute = 30;
        fixture::WrittenRecording written;
        std::string error;
        EXPECT_TRUE(fixture::WriteFlvRecording(testsupport::FixtureCacheDir() / "keys_one", spec,
                                               &written, &error))
            << error;
        r.one = written.files.empty() ? "" : written.files.front();
        return r;
    }();
    return made;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 15000) {
    return testsupport::WaitUntil(done, timeout_ms, 10);
}

struct Keys : ::testing::Test, testsupport::MainWindowHost {
    TempDir snapshots;

    void SetUp() override {
        ctx.GetSettings().Set(setting::kSnapshotPath, Q(snapshots.path()) + "/");
    }
    // The window goes before the snapshot folder it writes into.
    void TearDown() override { dlg.reset(); }
    void Open(const std::string& file = {}) {
        MainWindowHost::Open(file);
        QApplication::processEvents();
    }
    // Opens the four-channel recording and waits until every window shows it.
    void Play() {
        ASSERT_FALSE(Made().four.empty());
        Open(Made().four);
        ASSERT_TRUE(WaitUntil([&] {
            for (int w = 0; w < 4; ++w)
                if (Shown(w) <= 0) return false;
            return Shown(0) >= 2000;
        }));
    }
    int64_t Shown(int window = 0) const { return dlg->Layout()->Window(window)->ShownTimestamp(); }
    // The picture on screen once it has stood still for a while.
    int64_t Settled() {
        WaitUntil([&] { return !dlg->Core().Walking(); }, 5000);  // a step's walk has ended
        int64_t seen = Shown();
        for (int still = 0; still < 25; ++still) {
            QTest::qWait(20);
            if (Shown() != seen) {
                seen = Shown();
                still = 0;
            }
        }
        return seen;
    }
    // Where the keys go: the widget that has the focus in each panel.
    QWidget* BrowserFocus() const {
        QWebEngineView* view = dlg->Map()->View();
        return view && view->focusProxy() ? view->focusProxy() : static_cast<QWidget*>(view);
    }
    QWidget* PositionBar() const { return dlg->Wave()->findChild<QSlider*>(); }
    void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }
};

}  // namespace

// Each key of the list, pressed in the window, does what its list says; the
// picture keys are checked against the picture on screen.
TEST_F(Keys, EachKeyDoesWhatTheListSays) {
    Play();
    QWidget* window = dlg->Layout()->Window(2);
    Press(window, Qt::Key_Space);
    EXPECT_EQ(dlg->Core().PlayMode(), kPausedForward);
    int64_t at = Settled();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int64_t moved_ms;
    } pictures[] = {
        {Qt::Key_Left, {}, -kFrameMs},
        {Qt::Key_Left, {}, -kFrameMs},
        {Qt::Key_Right, {}, kFrameMs},
        {Qt::Key_Right, Qt::ShiftModifier, 10000},
        {Qt::Key_Left, Qt::ShiftModifier, -10000},
    };
    for (const auto& p : pictures) {
        Press(window, p.key, p.modifiers);
        const int64_t now = Settled();
        EXPECT_EQ(now - at, p.moved_ms)
            << QKeySequence(p.key | p.modifiers).toString().toStdString();
        EXPECT_EQ(dlg->Core().PlayMode(), kPausedForward);
        for (int w = 1; w < 4; ++w) EXPECT_EQ(Shown(w), now) << "window " << w;
        at = now;
    }

    QLabel* speed = dlg->Controls()->SpeedLabel();
    const struct {
        Qt::Key key;
        const char* label;
    } speeds[] = {{Qt::Key_Up, "x2"},    {Qt::Key_Up, "x4"},     {Qt::Key_Down, "x2"},
                  {Qt::Key_Minus, "x1"}, {Qt::Key_Minus, "1/2"}, {Qt::Key_Plus, "x1"}};
    for (const auto& s : speeds) {
        Press(window, s.key);
        EXPECT_EQ(speed->text(), s.label) << s.key;
    }
    EXPECT_EQ(dlg->State().speed_value.load(), 16);

    Press(window, Qt::Key_R);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingReverse);
    Press(window, Qt::Key_R);
    EXPECT_EQ(dlg->Core().PlayMode(), kPausedReverse);
    Press(window, Qt::Key_Space);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);

    GCEVideoLayoutDialog* layout = dlg->Layout();
    Press(window, Qt::Key_F);
    EXPECT_TRUE(layout->IsFullScreen());
    EXPECT_FALSE(dlg->isVisible());
    Press(layout->Window(0), Qt::Key_Escape);
    EXPECT_FALSE(layout->IsFullScreen());
    EXPECT_TRUE(dlg->isVisible());
    // A double click: that window alone over the screen; again, the grid.
    const int count = layout->Count();
    QTest::mouseDClick(layout->Window(3), Qt::LeftButton);
    EXPECT_TRUE(layout->IsFullScreen());
    EXPECT_EQ(layout->Single(), layout->PositionOf(3));
    QTest::mouseDClick(layout->Window(3), Qt::LeftButton);
    EXPECT_FALSE(layout->IsFullScreen());
    EXPECT_EQ(layout->Single(), -1);
    EXPECT_EQ(layout->Count(), count);

    const bool muted = dlg->Muted();
    Press(window, Qt::Key_M);
    EXPECT_NE(dlg->Muted(), muted);
    Press(window, Qt::Key_M);
    EXPECT_EQ(dlg->Muted(), muted);

    layout->SelectWindow(1);
    Press(window, Qt::Key_S);
    ASSERT_TRUE(WaitUntil([&] { return !fs::is_empty(snapshots.path()); }, 5000))
        << "no snapshot saved";

    const struct {
        Qt::Key key;
        int count;
        bool single;
    } layouts[] = {{Qt::Key_4, 4, false},
                   {Qt::Key_9, 9, false},
                   {Qt::Key_0, 12, false},
                   {Qt::Key_8, 8, false},
                   {Qt::Key_1, 8, true}};
    for (const auto& l : layouts) {
        Press(window, l.key);
        EXPECT_EQ(layout->Count(), l.count) << l.key;
        EXPECT_EQ(layout->Single() >= 0, l.single) << l.key;
    }

    shell.QueuePath(std::nullopt);
    Press(window, Qt::Key_O, Qt::ControlModifier);
    const auto calls = shell.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, RecordingShell::Kind::kBrowseFolder);
}

// The keys work whichever panel has the focus (the map page's browser
// included, where Space once did nothing); a text field keeps its keys.
TEST_F(Keys, EveryPanelTakesTheKeys) {
    Play();
    QWidget* search_button = nullptr;
    for (auto* button : dlg->Search()->findChildren<QAbstractButton*>())
        if (button->isVisible()) search_button = button;
    dlg->Command(ctl::kMap);  // the map panel in place of the list
    const struct {
        const char* panel;
        QWidget* focus;
    } panels[] = {
        {"map page", BrowserFocus()},
        {"map panel", dlg->Map()},
        {"position bar", PositionBar()},
        {"video window", dlg->Layout()->Window(1)},
        {"list", dlg->List()},
        {"search panel", search_button},
        {"play button", dlg->Controls()->Button(ctl::kPlay)},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.panel);
        ASSERT_NE(p.focus, nullptr);
        const int mode = dlg->Core().PlayMode();
        Press(p.focus, Qt::Key_Space);
        EXPECT_NE(dlg->Core().PlayMode(), mode);
        Press(p.focus, Qt::Key_Space);
        EXPECT_EQ(dlg->Core().PlayMode(), mode);
        Press(p.focus, Qt::Key_9);
        EXPECT_EQ(dlg->Layout()->Count(), 9);
        Press(p.focus, Qt::Key_4);
        EXPECT_EQ(dlg->Layout()->Count(), 4);
    }
    // In full screen, the layout is a window of its own.
    dlg->Layout()->SetFullScreen(true);
    const int mode = dlg->Core().PlayMode();
    Press(dlg->Layout()->Window(0), Qt::Key_Space);
    EXPECT_NE(dlg->Core().PlayMode(), mode);
    Press(dlg->Layout()->Window(0), Qt::Key_Escape);
    EXPECT_FALSE(dlg->Layout()->IsFullScreen());

    QLineEdit* text = dlg->Search()->findChild<QLineEdit*>();
    if (text) {
        const int before = dlg->Core().PlayMode();
        Press(text, Qt::Key_Space);
        EXPECT_EQ(dlg->Core().PlayMode(), before) << "a text field lost its space";
    }
}

TEST_F(Keys, TooltipsNameTheirKeys) {
    Open();
    const struct {
        int control;
        const char* keys;
    } cases[] = {{ctl::kPlay, "(Space)"},      {ctl::kReverse, "(R)"}, {ctl::kStep, "(Right)"},
                 {ctl::kFullScreen, "(F)"},    {ctl::kMute, "(M)"},    {ctl::kSnapshot, "(S)"},
                 {ctl::kOpenFile, "(Ctrl+O)"}, {ctl::kTwelve, "(0)"}};
    for (const auto& c : cases)
        EXPECT_TRUE(dlg->Controls()->Button(c.control)->toolTip().endsWith(c.keys))
            << dlg->Controls()->Button(c.control)->toolTip().toStdString();
    EXPECT_EQ(dlg->Controls()->SpeedSlider()->toolTip(), "play speed (Up / + / Down / -)");
}

// The wheel over the volume slider sets the volume; over the position bar
// it seeks.
TEST_F(Keys, WheelOverVolumeAndPosition) {
    Play();
    QSlider* volume = dlg->Controls()->VolumeSlider();
    volume->setValue(60);
    const QPoint centre = volume->rect().center();
    QWheelEvent up(centre, volume->mapToGlobal(centre), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(volume, &up);
    EXPECT_GT(volume->value(), 60);
    if (dlg->Core().HasVolumeControl()) {
        int left = 0, right = 0;
        ASSERT_TRUE(dlg->Core().GetVolume(&left, &right));
        EXPECT_EQ(std::max(left, right) / 512, volume->value());
    }

    QSlider* position = qobject_cast<QSlider*>(PositionBar());
    ASSERT_NE(position, nullptr);
    Press(dlg->Layout()->Window(0), Qt::Key_Space);  // paused, the seek shows in the picture
    const int second = position->value();
    const QPoint middle = position->rect().center();
    QWheelEvent forward(middle, position->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(position, &forward);
    EXPECT_NE(position->value(), second);
    EXPECT_TRUE(WaitUntil([&] { return Shown() / 1000 == position->value(); }))
        << "the picture did not follow the wheel: " << Shown();
}

// Files and folders dropped on the window open as on the command line.
TEST_F(Keys, DropsOpenAsTheCommandLine) {
    Open();
    auto drop = [&](QWidget* target, const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        QApplication::processEvents();
    };
    const fs::path folder = fs::path(Made().four).parent_path().parent_path();
    drop(dlg->List(), {QUrl::fromLocalFile(Q(folder))});
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() == 1; }));
    EXPECT_EQ(dlg->Core().PlayMode(), kStopped);  // a folder is listed, not played

    // A recording onto the map page: listed with its folder and played.
    dlg->Command(ctl::kMap);
    drop(BrowserFocus(), {QUrl::fromLocalFile(QString::fromStdString(Made().one))});
    ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    EXPECT_EQ(dlg->Catalogue().Model().Row(dlg->CurrentRow()).path, Made().one);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);

    // Several files: listed alone.
    drop(dlg->Layout()->Window(0), {QUrl::fromLocalFile(QString::fromStdString(Made().one)),
                                    QUrl::fromLocalFile(QString::fromStdString(Made().four))});
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() == 2; }));

    // Not files: the window leaves the drag alone.
    QMimeData text;
    text.setText("08:15");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(dlg->Layout()->Window(0), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// The layout follows the first recording's channels until the user picks
// one; a pick, the selected window, the window's place and the folder come
// back in the next run on the same settings.
TEST_F(Keys, LayoutByChannelsAndStateSurvivesARestart) {
    const struct {
        std::string file;
        int count;
        bool single;
    } fits[] = {{Made().four, 4, false}, {Made().one, 8, true}};
    for (const auto& f : fits) {
        Open(f.file);
        ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
        EXPECT_EQ(dlg->Layout()->Count(), f.count) << f.file;
        EXPECT_EQ(dlg->Layout()->Single() >= 0, f.single) << f.file;
        dlg.reset();
    }

    Open(Made().four);
    ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    Press(dlg->Layout()->Window(0), Qt::Key_9);
    QTest::mouseClick(dlg->Layout()->Window(5), Qt::LeftButton);
    const QRect place(40, 30, 1300, 800);
    dlg->setGeometry(place);
    QApplication::processEvents();
    const QRect placed = dlg->geometry();
    dlg->Command(ctl::kClose);
    QApplication::processEvents();
    dlg.reset();

    Open();  // no path: the last folder is opened again
    EXPECT_EQ(dlg->Layout()->Count(), 9);
    EXPECT_EQ(dlg->Layout()->SelectedChannel(), 5);
    EXPECT_EQ(dlg->geometry(), placed);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() == 1; }));
    EXPECT_EQ(dlg->Catalogue().Model().Row(0).path, Made().four);
    // The picked layout stays when a recording of another channel count plays.
    dlg->Command(ctl::kPlay);
    ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    EXPECT_EQ(dlg->Layout()->Count(), 9);
    dlg.reset();

    {
        // The settings dialog turns the reopening off.
        CSetting settings(ctx);
        auto* reopen = qobject_cast<QCheckBox*>(settings.Control(CSetting::kOpenLastFolder));
        ASSERT_NE(reopen, nullptr);
        EXPECT_TRUE(reopen->isChecked());
        reopen->setChecked(false);
        settings.accept();
    }
    Open();
    QTest::qWait(300);
    EXPECT_EQ(dlg->Catalogue().Model().Count(), 0);
}

// Played backwards from the window (R, from where forward play stands), the
// four windows show pictures of one moment and the recording's time goes
// back at the wall clock's pace.
TEST_F(Keys, ReverseKeepsPaceAndTheWindowsTogether) {
    Play();
    // Reverse goes on from the picture on screen: far enough into the
    // recording for the measured run not to reach its start.
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) >= 5000; }, 15000));
    Press(dlg.get(), Qt::Key_R);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Core().PlayMode() == kPlayingReverse; }));
    // Reverse times count back from the end of the 24 s recording: the
    // reverse pictures of its first seconds lie above 12000. The run's
    // start is not its pace: measured once the pictures move.
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) > 12000; }));
    const int64_t turned = Shown(0);
    ASSERT_TRUE(WaitUntil([&] { return Shown(0) != turned; }));
    QTest::qWait(300);
    std::vector<double> wall, shown;
    std::vector<int64_t> spreads;
    const auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(2500)) {
        QTest::qWait(10);
        int64_t low = Shown(0), high = Shown(0);
        for (int w = 1; w < 4; ++w) {
            low = std::min(low, Shown(w));
            high = std::max(high, Shown(w));
        }
        spreads.push_back(high - low);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 began)
                           .count());
        shown.push_back(double(Shown(0)));
    }
    ASSERT_GT(wall.size(), 10u);
    EXPECT_NEAR(testsupport::Slope(wall, shown), 1.0, 0.03);  // picture time over wall time
    std::sort(spreads.begin(), spreads.end());
    EXPECT_LE(spreads[spreads.size() * 9 / 10], 40);
    EXPECT_LE(spreads.back(), 80);
}
