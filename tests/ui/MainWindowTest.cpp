#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "app/widgets/LanguageMenu.h"
#include "catalogue/widgets/CRecTpyeSearch.h"
#include "engine/ACSoundPlayer.h"
#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/RecordingFamilies.h"
#include "fixtures/SoundFixtures.h"
#include "fixtures/SoundServers.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "map/widgets/CMapDlg.h"
#include "platform/RecordingShell.h"
#include "platform/WindowMessages.h"
#include "playback/Player.h"
#include "playback/PlayerCore.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/PlaybackControls.h"
#include "ui/StatusLine.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Two short two-channel KVR recordings five minutes apart in one folder, and
// a four-channel FLV set in another; made once per run.
struct Recordings {
    fs::path root;
    std::vector<std::string> kvr;
    std::vector<std::string> flv;
};

const Recordings& SmallRecordings() {
    static Recordings made = [] {
        Recordings r;
        r.root = testsupport::FixtureCacheDir() / "mainwindow_kvr";
        fixture::RecordingSpec spec;
        spec.channels = 2;
        spec.seconds = 3;
        spec.video = {176, 144, 25, 25};
        std::string error;
        fixture::WrittenRecording written;
        for (int minute : {15, 20}) {
            spec.start.minute = minute;
            EXPECT_TRUE(fixture::WriteKvrRecording(r.root, spec, &written, &error)) << error;
            r.kvr.push_back(written.files.at(0));
        }
        spec.start.minute = 30;
        spec.channels = 4;
        EXPECT_TRUE(fixture::WriteFlvRecording(testsupport::FixtureCacheDir() / "mainwindow_flv",
                                               spec, &written, &error))
            << error;
        r.flv = written.files;
        return r;
    }();
    return made;
}

// A four-channel KVR recording of eight seconds; made once per run.
const std::string& FourChannelRecording() {
    static const std::string made = [] {
        fixture::RecordingSpec spec;
        spec.channels = 4;
        spec.seconds = 8;
        spec.video = {176, 144, 25, 25};
        spec.start.minute = 40;
        return testsupport::WriteKvrFile(testsupport::FixtureCacheDir() / "mainwindow_four", spec);
    }();
    return made;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
    return testsupport::WaitUntil(done, timeout_ms, 10);
}

struct MainWindow : ::testing::Test, testsupport::MainWindowHost {
    void OpenListed() {
        Open(QString::fromStdString(SmallRecordings().kvr[0]));
        ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() >= 2; }));
        ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    }
    int Picture(int id) const { return PlaybackControls::PictureOf(dlg->Controls()->Button(id)); }
};

TEST_F(MainWindow, FramelessWithMinimumSizeAndTextsFromTheLanguage) {
    Open();
    EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg->minimumSize(), QSize(1024, 768));
    dlg->resize(800, 600);
    EXPECT_GE(dlg->width(), 1024);
    EXPECT_GE(dlg->height(), 768);
    EXPECT_EQ(dlg->windowTitle(), "Monitor Client");
    EXPECT_EQ(dlg->Layout()->Count(), 8);  // ScreenNum's default
    EXPECT_EQ(dlg->Controls()->Button(ctl::kPlay)->toolTip(), "play/Pause (Space)");
    EXPECT_EQ(dlg->Controls()->SpeedSlider()->toolTip(), "play speed (Up / + / Down / -)");
    EXPECT_EQ(dlg->List()->model()->headerData(0, Qt::Horizontal).toString(), "Data");
    EXPECT_EQ(dlg->List()->columnWidth(5), 1000);
}

TEST_F(MainWindow, LanguageChangeRelabelsTooltipsAndHeaders) {
    fs::copy_file(testsupport::SourceDir() / "resources/Language/language_french.ini",
                  dir / "Language/language_french.ini");
    Open();
    ctx.GetLanguage().LoadLanguage("French");
    emit dlg->findChild<LanguageMenu*>()->LanguageChanged();
    const QString tip = dlg->Controls()->Button(ctl::kStop)->toolTip();
    EXPECT_EQ(tip, ctx.GetLanguage().GetText("IDS_TIPS_BUTTONSTOP"));
    EXPECT_NE(tip, "stop");
    EXPECT_EQ(dlg->List()->model()->headerData(5, Qt::Horizontal).toString(),
              ctx.GetLanguage().GetText("IDS_LIST_PATH"));
    EXPECT_EQ(dlg->windowTitle(), "Client de surveillance");
}

TEST_F(MainWindow, EnterAndEscapeAreSwallowed) {
    Open();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dlg.get(), Qt::Key(key));
        EXPECT_TRUE(dlg->isVisible()) << key;
        EXPECT_EQ(dlg->result(), 0);
    }
}

TEST_F(MainWindow, LayoutHasTheWindowsTwelveChannels) {
    Open();
    EXPECT_EQ(dlg->Layout()->ChannelCount(), 12);
}

// The clock's position messages, posted where the clock posts them.
TEST_F(MainWindow, PositionMessagesDriveTheSensorPanelRun) {
    Open();
    CWaveDlg* wave = dlg->Wave();
    auto position = [&](LParam value) {
        dlg->Core().WorkerTarget()->Post(mainmsg::kPosition, 30, value);
        QApplication::processEvents();
    };
    position(-1);
    EXPECT_TRUE(dlg->WaitingForPosition());
    position(mainmsg::PositionParam(4000, false));  // the first position starts the run
    EXPECT_FALSE(dlg->WaitingForPosition());
    EXPECT_FALSE(wave->State().Idle());
    EXPECT_EQ(wave->State().Duration(), 30);
    position(mainmsg::PositionParam(9000, false));  // later ones move it
    EXPECT_EQ(wave->State().SliderPosition(), 9);
    position(-2);  // recording changes
    EXPECT_TRUE(wave->State().Idle());
    EXPECT_TRUE(dlg->WaitingForPosition());
}

TEST_F(MainWindow, SensorPanelStepsCycleAndClamp) {
    Open();
    const struct {
        WParam step;
        int expected;
    } cases[] = {{0, 2}, {0, 3}, {0, 1}, {3, 3}, {4, 1}, {2, 2}, {7, 1}};
    for (const auto& c : cases) {
        emit dlg->Wave()->SizeStepRequested(int(c.step));
        EXPECT_EQ(dlg->SensorPanelStep(), c.expected) << c.step;
    }
}

TEST_F(MainWindow, MessagesForMissingThingsShowTheirTexts) {
    Open();
    emit dlg->Layout()->PropertyRequested(2);  // a window's Property with nothing playing
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "no video data!");
}

TEST_F(MainWindow, SpeedSliderLabelsAndStopReturnsToNormal) {
    Open();
    QSlider* speed = dlg->Controls()->SpeedSlider();
    const struct {
        int position;
        const char* label;
        int value;
    } cases[] = {{0, "1/16", 1}, {3, "1/2", 8}, {8, "x16", 256}, {9, "x16", 256}};
    for (const auto& c : cases) {
        emit dlg->Controls()->SliderMoved(ctl::kSpeed, c.position);  // as a release gives it
        EXPECT_EQ(dlg->Controls()->SpeedLabel()->text(), c.label) << c.position;
        EXPECT_EQ(dlg->State().speed_value.load(), c.value) << c.position;
    }
    speed->setValue(1);  // moving the slider
    EXPECT_EQ(dlg->Controls()->SpeedLabel()->text(), "1/8");
    EXPECT_EQ(dlg->State().speed_value.load(), 2);
    Command(ctl::kStop);
    EXPECT_EQ(speed->value(), 4);
    EXPECT_EQ(dlg->Controls()->SpeedLabel()->text(), "x1");
    EXPECT_EQ(dlg->State().speed_value.load(), 16);
}

TEST_F(MainWindow, StartWithFileScansTwoLevelsUpAndPlaysIt) {
    OpenListed();
    const auto& rec = SmallRecordings();
    EXPECT_EQ(ctx.GetSettings().Get(setting::kFolderName), Q(rec.root));
    EXPECT_EQ(dlg->Catalogue().Model().Row(dlg->CurrentRow()).path, rec.kvr[0]);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);
    EXPECT_EQ(Picture(ctl::kPlay), picture::kPause);
    EXPECT_EQ(Picture(ctl::kReverse), picture::kReverse);
}

TEST_F(MainWindow, StartWithAChannelFilePlaysItsSiblings) {
    const auto& rec = SmallRecordings();
    Open(QString::fromStdString(rec.flv[1]));
    ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    EXPECT_EQ(dlg->State().reader_format.load(), RecordingContainer::Flv);
    std::lock_guard lock(dlg->State().names_mutex);
    const auto& paths =
        dlg->State().requested_channels[PlaybackState::ChannelIndex(RecordingContainer::Flv)];
    for (int c = 0; c < 4; ++c) EXPECT_EQ(paths[c], rec.flv[c]) << c;
    EXPECT_EQ(paths[4], "");
}

TEST_F(MainWindow, PlayButtonsShowThePlayMode) {
    OpenListed();
    const struct {
        int command;
        int mode;
        int forward;
        int reverse;
    } steps[] = {
        {ctl::kPlay, kPausedForward, picture::kPlay, picture::kReverse},
        {ctl::kPlay, kPlayingForward, picture::kPause, picture::kReverse},
        {ctl::kReverse, kPlayingReverse, picture::kPlay, picture::kPause},
        {ctl::kReverse, kPausedReverse, picture::kPlay, picture::kReverse},
        {ctl::kStop, kStopped, picture::kPlay, picture::kReverse},
    };
    for (const auto& s : steps) {
        Command(s.command);
        EXPECT_EQ(dlg->Core().PlayMode(), s.mode) << s.command;
        EXPECT_EQ(Picture(ctl::kPlay), s.forward) << s.command;
        EXPECT_EQ(Picture(ctl::kReverse), s.reverse) << s.command;
    }
    QTest::keyClick(dlg.get(), Qt::Key_Space);  // space is the play button
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);
    QTest::keyClick(dlg.get(), Qt::Key_Space);
    EXPECT_EQ(dlg->Core().PlayMode(), kPausedForward);
}

// The sensor panel's pause (at its second cut point) follows the direction.
TEST_F(MainWindow, PanelPauseFollowsTheDirection) {
    OpenListed();
    const auto pause = [&] {
        emit dlg->Wave()->PauseRequested();
        QApplication::processEvents();
    };
    pause();
    EXPECT_EQ(dlg->Core().PlayMode(), kPausedForward);
    pause();  // paused: nothing
    EXPECT_EQ(dlg->Core().PlayMode(), kPausedForward);
    Command(ctl::kReverse);
    pause();
    EXPECT_EQ(dlg->Core().PlayMode(), kPausedReverse);
}

TEST_F(MainWindow, NextRecordingAndTheEndOfTheList) {
    OpenListed();
    const auto& model = dlg->Catalogue().Model();
    const int first = dlg->CurrentRow();
    // End of stream posts the next-recording message.
    dlg->Core().WorkerTarget()->Post(mainmsg::kPosition, 3, -3);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(dlg->CurrentRow(), first + 1);
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);
    const int last = model.Count() - 1;
    dlg->PlayFromTime(model.Row(last).id, 1);
    ASSERT_EQ(dlg->CurrentRow(), last);
    dlg->PlayNextRecording();
    EXPECT_EQ(dlg->Core().PlayMode(), kStopped);
}

TEST_F(MainWindow, PlayFromAClockTimeTakesTheRowStartedLast) {
    OpenListed();
    const auto& model = dlg->Catalogue().Model();
    const int64_t second_start = model.Row(1).entry.start_seconds;
    ASSERT_GT(second_start, model.Row(0).entry.start_seconds);
    const struct {
        int64_t t;
        int row;
    } cases[] = {{model.Row(0).entry.start_seconds - 3600, 0},  // before the first row
                 {second_start + 1, 1},
                 {second_start - 1, 0}};
    for (const auto& c : cases) {
        emit dlg->Map()->routeClicked(c.t);  // a click on the map's route
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(dlg->CurrentRow(), c.row) << c.t;
    }
    // A row that is no longer in the list is ignored.
    dlg->PlayFromTime(model.Row(model.Count() - 1).id + 1, 0);
    EXPECT_EQ(dlg->CurrentRow(), 0);
}

TEST_F(MainWindow, CloseButtonShutsTheEngineDown) {
    OpenListed();
    Command(ctl::kClose);
    EXPECT_TRUE(dlg->ClosedDown());
    EXPECT_TRUE(dlg->Core().IsShutDown());
    EXPECT_FALSE(dlg->Core().TrackScanRunning());
    EXPECT_EQ(dlg->Core().Snapshot(), nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(dlg->isVisible());
    Command(ctl::kPlay);  // nothing is left to command
}

// The sensor panel's position text, "hh:mm:ss (hh:mm:ss / hh:mm:ss)": the
// position's second.
int ShownSecond(CWaveDlg* wave) {
    for (const QLabel* label : wave->findChildren<QLabel*>()) {
        QString text = label->text();
        if (text.contains('(')) text = text.section('(', 1).remove(')');
        const QStringList parts = text.split('/');
        const QStringList clock = parts.value(0).trimmed().split(':');
        if (parts.size() == 2 && clock.size() == 3)
            return clock[0].toInt() * 3600 + clock[1].toInt() * 60 + clock[2].toInt();
    }
    return -1;
}

// The user opens a folder and double-clicks its recording: the window shows
// the four channels in step at the recording's pace while the sensor panel's
// position text follows; the close button then stops every thread at once
// and nothing is drawn after.
TEST_F(MainWindow, PlaysARecordingInStepAndClosesPromptly) {
    const std::string& file = FourChannelRecording();
    ASSERT_FALSE(file.empty());
    Open();
    // As when a user picks a recording, the sound device has started.
    ASSERT_TRUE(dlg->Core().Sound()->WaitForOutput(5000));
    shell.QueuePath(Q(fs::path(file).parent_path().parent_path()));
    QTest::mouseClick(dlg->Controls()->Button(ctl::kOpenFile), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() == 1; }));
    QTableView* list = dlg->List();
    const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);  // the press a double click needs
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);

    GCEVideoLayoutDialog* layout = dlg->Layout();
    auto all_showing = [&] {
        for (int w = 0; w < 4; ++w)
            if (layout->Window(w)->ShownTimestamp() <= 0) return false;
        return true;
    };
    ASSERT_TRUE(WaitUntil(all_showing));
    const QImage picture = layout->Window(0)->LatestPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(picture.pixel(picture.width() / 4, picture.height() / 2),
              picture.pixel(picture.width() * 3 / 4, picture.height() / 2))
        << "the picture is one colour";

    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    const int64_t first_ms = layout->Window(0)->ShownTimestamp();
    const int first_second = ShownSecond(dlg->Wave());
    int64_t spread = 0;
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(100);
        int64_t low = INT64_MAX, high = 0;
        for (int w = 0; w < 4; ++w) {
            const int64_t t = layout->Window(w)->ShownTimestamp();
            low = std::min(low, t);
            high = std::max(high, t);
        }
        spread = std::max(spread, high - low);
    }
    const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    const double covered_ms = double(layout->Window(0)->ShownTimestamp() - first_ms);
    EXPECT_GT(covered_ms / wall_ms, 0.7) << covered_ms << " ms of recording in " << wall_ms;
    EXPECT_LT(covered_ms / wall_ms, 1.4) << covered_ms << " ms of recording in " << wall_ms;
    // Ten pictures at most: a window of a loaded machine may paint late.
    EXPECT_LE(spread, 400) << "the channels drift apart";
    EXPECT_GE(ShownSecond(dlg->Wave()), first_second + 2) << "the position text stands still";

    const auto pressed = Clock::now();
    QTest::mouseClick(dlg->Controls()->Button(ctl::kClose), Qt::LeftButton);
    EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(2));
    EXPECT_TRUE(dlg->Core().IsShutDown());
    for (RecordingContainer family :
         {RecordingContainer::Kvr, RecordingContainer::Avi, RecordingContainer::Flv})
        EXPECT_FALSE(dlg->Core().ReaderRunning(family));
    const int shown = layout->Window(0)->ShownCount();
    QTest::qWait(300);
    EXPECT_EQ(layout->Window(0)->ShownCount(), shown) << "pictures arrive after the close";
    EXPECT_FALSE(dlg->isVisible());
    const auto destroying = Clock::now();
    dlg.reset();
    EXPECT_LT(Clock::now() - destroying, std::chrono::seconds(2));
}

// The end markers in the map's track: one per pre-scanned file.
int TrackMarkers(ACGPSDataList& track) {
    ACObjectLock lock(track);
    int n = 0;
    for (int i = 0; i < track.Count(); ++i) n += track.At(i).time == -1;
    return n;
}

// The pre-scan reads both recordings of the opened folder into the map's
// track: each file's GPS points at its start time plus the packet second,
// in list order, each file closed by an end marker.
TEST_F(MainWindow, OpenedFolderIsPreScannedIntoTheMapTrack) {
    OpenListed();
    ACGPSDataList& track = dlg->Map()->Feeder().Track();
    auto markers = [&] { return TrackMarkers(track); };
    ASSERT_TRUE(WaitUntil([&] { return markers() == 2; }));
    const int64_t first = QDateTime(QDate(2026, 3, 14), QTime(8, 15), Qt::UTC).toSecsSinceEpoch();
    const int64_t starts[] = {first, first + 300};
    ACObjectLock lock(track);
    int file = 0;
    int points = 0;
    for (int i = 0; i < track.Count(); ++i) {
        const int64_t t = track.At(i).time;
        if (t == -1) {
            EXPECT_GE(points, 2) << "file " << file;
            ++file;
            points = 0;
            continue;
        }
        ASSERT_LT(file, 2);
        EXPECT_GE(t, starts[file]) << i;
        EXPECT_LE(t, starts[file] + 3) << i;
        ++points;
    }
    EXPECT_EQ(file, 2);
}

// Opening another folder drops the previous folder's track: the map's track
// then holds the new folder's points only.
TEST_F(MainWindow, AnotherFolderReplacesTheMapTrack) {
    OpenListed();
    ACGPSDataList& track = dlg->Map()->Feeder().Track();
    ASSERT_TRUE(WaitUntil([&] { return TrackMarkers(track) == 2; }));
    const fs::path flv_folder = fs::path(SmallRecordings().flv.at(0)).parent_path().parent_path();
    shell.QueuePath(Q(flv_folder));
    Command(ctl::kOpenFile);
    ASSERT_TRUE(WaitUntil([&] { return TrackMarkers(track) >= 1; }));
    const int64_t flv_start =
        QDateTime(QDate(2026, 3, 14), QTime(8, 30), Qt::UTC).toSecsSinceEpoch();
    ACObjectLock lock(track);
    for (int i = 0; i < track.Count(); ++i) {
        if (track.At(i).time != -1) {
            EXPECT_GE(track.At(i).time, flv_start) << i;
        }
    }
}

}  // namespace

// A recording whose metadata declares pictures of 65535 x 65535 plays its
// other channels; the oversized one is refused with a message naming the
// file. A pipe named like a recording beside it holds neither the scan nor
// the close.
TEST_F(MainWindow, OversizedPicturesAreRefusedWithAMessageAndAPipeHoldsNothing) {
    const fs::path day = dir.path() / "disk/day";
    fs::create_directories(day);
    const fs::path file = day / fs::path(SmallRecordings().kvr[0]).filename();
    std::string bytes = testsupport::ReadFile(SmallRecordings().kvr[0]);
    // The first stream's "width" and "height" numbers (big-endian doubles).
    for (const std::string key : {"width", "height"}) {
        const std::string property = std::string("\0", 1) + char(key.size()) + key + '\0';
        const size_t at = bytes.find(property);
        ASSERT_NE(at, std::string::npos) << key;
        const std::string huge("\x40\xEF\xFF\xE0\x00\x00\x00\x00", 8);  // 65535.0
        bytes.replace(at + property.size(), 8, huge);
    }
    testsupport::WriteFile(file, bytes);
    ASSERT_EQ(::mkfifo((day / "20260314081501_0000.kvr").c_str(), 0600), 0);

    Open(Q(file));
    ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    ASSERT_TRUE(WaitUntil(
        [&] { return dlg->Status()->Text().contains("declares pictures of 65535 x 65535"); }));
    const QString message = dlg->Status()->Text();
    EXPECT_TRUE(message.startsWith(Q(file))) << message.toStdString();
    EXPECT_TRUE(message.contains("channel 1")) << message.toStdString();
    EXPECT_EQ(dlg->Catalogue().Model().Count(), 1);
    const auto closing = std::chrono::steady_clock::now();
    Command(ctl::kClose);
    EXPECT_TRUE(dlg->ClosedDown());
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
}

// A car number the recorder wrote in its code page (GBK here) is shown as its
// text in the search panel's choices and in the recording list's tooltip, and
// searching for that choice finds that car's recording only.
TEST_F(MainWindow, CarNumbersInTheRecordersCodePageAreShownAndFound) {
    const std::string gbk =
        "\xD4\xC1"
        "B12345";
    const QString plate = QString::fromUtf8(
        "\xE7\xB2\xA4"
        "B12345");
    fixture::RecordingSpec spec;
    spec.channels = 1;
    spec.seconds = 2;
    spec.video = {176, 144, 25, 25};
    spec.car = gbk;
    spec.kind.manual = 0;  // kind 0, which the search's "normal" keeps
    fixture::WrittenRecording written;
    std::string error;
    fixture::WrittenRecording other;
    ASSERT_TRUE(fixture::WriteKvrRecording(dir.path() / "disk", spec, &written, &error)) << error;
    spec.car = "B-VR 2041";
    spec.start.minute = 20;
    ASSERT_TRUE(fixture::WriteKvrRecording(dir.path() / "disk", spec, &other, &error)) << error;
    Open(QString::fromStdString(written.files.at(0)));
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() == 2; }));
    QComboBox* cars = dlg->Search()->CarNumbers();
    ASSERT_TRUE(WaitUntil([&] { return cars->count() == 3; }));
    EXPECT_EQ(cars->itemText(1), plate);
    EXPECT_EQ(cars->itemText(2), "B-VR 2041");
    const RecordingListModel& model = dlg->Catalogue().Model();
    EXPECT_EQ(model.data(model.index(0, RecordingListModel::kPath), Qt::ToolTipRole).toString(),
              plate);

    ASSERT_TRUE(WaitUntil([&] { return !dlg->Catalogue().IsScanning(); }));
    cars->setCurrentIndex(1);
    dlg->Search()->SearchButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->Catalogue().IsScanning(); }));
    ASSERT_EQ(dlg->Catalogue().Model().Count(), 1);
    EXPECT_EQ(dlg->Catalogue().Model().Row(0).path, written.files.at(0));
    EXPECT_EQ(cars->currentText(), plate);  // the search keeps the choice
}

// The sound server dies while the window is open: the window goes on, says
// so once, and mute does not hold it; the server back, the sound is found
// again, and a second loss is said again.
TEST_F(MainWindow, ALostSoundServerIsSaidOnceAndMuteDoesNotHoldTheWindow) {
    testsupport::PrivateServer server;
    ASSERT_TRUE(server.Start());
    testsupport::ScopedEnv env("PULSE_SERVER", server.Address());
    OpenListed();
    ASSERT_TRUE(dlg->Core().Sound()->HasSoundDevice());
    auto lost_messages = [&] {
        int n = 0;
        for (const QString& m : dlg->Status()->History()) n += m == COrvexDlg::kSoundLostText;
        return n;
    };
    EXPECT_EQ(lost_messages(), 0);
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return lost_messages() == 1; }, 5000));
    const auto pressed = std::chrono::steady_clock::now();
    Command(ctl::kMute);
    Command(ctl::kMute);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(3));
    QTest::qWait(1500);
    EXPECT_EQ(lost_messages(), 1);

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WaitUntil([&] { return dlg->Core().Sound()->HasSoundDevice(); }, 8000));
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return lost_messages() == 2; }, 5000));
}

namespace {

// A two-channel KVR recording of twenty seconds whose sound is the first
// channel's tone; made once per run.
const std::string& SoundRecording() {
    static const std::string made = [] {
        fixture::RecordingSpec spec;
        spec.channels = 2;
        spec.seconds = 20;
        spec.video = {176, 144, 25, 25};
        spec.start.minute = 50;
        return testsupport::WriteKvrFile(testsupport::FixtureCacheDir() / "mainwindow_sound", spec);
    }();
    return made;
}

// The loudest level heard on the server's sink in `seconds` while the window
// goes on working.
int HeardLevel(const testsupport::PrivateServer& server, double seconds) {
    std::vector<int16_t> heard;
    std::atomic<bool> done{false};
    std::thread recorder([&] {
        heard = server.Record(seconds);
        done = true;
    });
    WaitUntil([&] { return done.load(); }, int(seconds * 1000) + 5000);
    recorder.join();
    return soundfixtures::PeakLevel(heard);
}

}  // namespace

// Sound server faults as the window's user meets them: a server that takes
// the connection and never answers holds neither the start nor the play; a
// server killed in the middle of play is said within three seconds, once,
// while the pictures go on; the server back, the same play is heard again,
// and so is the next one.
TEST_F(MainWindow, SoundServerFaultsLeaveThePicturesAndTheSoundComesBack) {
    const std::string recording = SoundRecording();
    ASSERT_FALSE(recording.empty());
    auto lost_messages = [&] {
        int n = 0;
        for (const QString& m : dlg->Status()->History()) n += m == COrvexDlg::kSoundLostText;
        return n;
    };
    GCEVideoDialog* video = nullptr;
    auto pictures_move = [&] {
        const int before = video->ShownCount();
        return WaitUntil([&] { return video->ShownCount() >= before + 10; }, 3000);
    };
    {
        testsupport::SilentServer silent;
        testsupport::ScopedEnv env("PULSE_SERVER", silent.Address());
        const auto opening = std::chrono::steady_clock::now();
        Open(Q(recording));
        EXPECT_LT(std::chrono::steady_clock::now() - opening, std::chrono::seconds(3));
        video = dlg->Layout()->Window(0);
        ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
        EXPECT_TRUE(pictures_move()) << "a server that never answers holds the pictures";
        EXPECT_EQ(lost_messages(), 1);
        Command(ctl::kPlay);  // pause and play again: nothing waits on the server
        Command(ctl::kPlay);
        EXPECT_TRUE(pictures_move());
        EXPECT_EQ(lost_messages(), 1);
        dlg.reset();
    }

    testsupport::PrivateServer server;
    ASSERT_TRUE(server.Start());
    testsupport::ScopedEnv env("PULSE_SERVER", server.Address());
    Open(Q(recording));
    video = dlg->Layout()->Window(0);
    ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
    ASSERT_TRUE(WaitUntil([&] { return dlg->Core().Sound()->HasSoundDevice(); }, 5000));
    EXPECT_GT(HeardLevel(server, 0.8), 2000);
    EXPECT_EQ(lost_messages(), 0);

    server.Kill();
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return lost_messages() == 1; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(3));
    EXPECT_TRUE(pictures_move()) << "the pictures stop with the sound server";

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WaitUntil([&] { return dlg->Core().Sound()->HasSoundDevice(); }, 8000));
    EXPECT_GT(HeardLevel(server, 0.8), 2000) << "the same play is not heard again";
    dlg->PlayFromTime(dlg->Catalogue().Model().Row(0).id, 2);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Core().PlayMode() == kPlayingForward; }));
    EXPECT_GT(HeardLevel(server, 0.8), 2000) << "a new play is not heard";
    EXPECT_EQ(lost_messages(), 1);
}
