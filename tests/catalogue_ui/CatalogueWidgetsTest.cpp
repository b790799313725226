/*
 * Drives the catalogue widgets with simulated mouse, key and timer events and reads the outcome
 * from signals, labels, painted pixels and files on disk. The calendar and search panel are used
 * directly, while the backup tests run a modal dialog whose nested event loop blocks the test, so
 * a timer started beforehand has to press the buttons. A recording shell stands in for message
 * boxes and folder choosers, with answers queued before the command runs. The last test connects a
 * scanning catalogue to a window object, whose event loop must run for records to arrive.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "catalogue/RecordingCatalogue.h"
#include "catalogue/widgets/CDVRCalendarCtrl.h"
#include "catalogue/widgets/CRecTpyeSearch.h"
#include "catalogue/widgets/CSearchFileCopy.h"
#include "catalogue/widgets/FileProperty.h"
#include "fixtures/GateProber.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "platform/Event.h"
#include "platform/MessageTarget.h"
#include "platform/RecordingShell.h"

namespace {

constexpr int64_t k14March2015 = 1426291200;  // 2015-03-14 00:00:00 UTC

// Widgets cannot be created without a QApplication, so each test makes sure one exists first.
struct CatalogueUi : ::testing::Test {
    void SetUp() override { testsupport::EnsureApplication(); }
};

QPoint Centre(const QRect& r) {
    return r.center();
}

// The point of the time line at a time of the day shown.
QPoint TimeLinePoint(const CDVRCalendarCtrl& calendar, int64_t seconds_of_day, int band = 0) {
    const QRect bands = calendar.BandsRect();
    // Seconds count from the start of the span shown, not from midnight once the calendar is
    // zoomed. The product is 64-bit and is divided last, so 600 seconds of a 7200-second span land
    // a twelfth of the way along the band, rounded down to a whole pixel.
    const int x = bands.left() + static_cast<int>(seconds_of_day * bands.width() /
                                                  calendar.Timeline().SpanSeconds());
    return {x, calendar.BandRect(band).center().y()};
}

}  // namespace

TEST_F(CatalogueUi, CalendarClicksZoomAndAskToPlayTheBarUnderThePointer) {
    CDVRCalendarCtrl calendar(nullptr, k14March2015);
    QSignalSpy plays(&calendar, &CDVRCalendarCtrl::PlayRequested);
    calendar.resize(900, 240);
    const uint64_t row = 7;
    // One bar, starting at 16:00 and lasting 1800 seconds in band 1, carries 7 as the row that a
    // play request has to hand back.
    calendar.SetEntries({{k14March2015 + 16 * 3600, 1800, 1, 0, row}});

    const QRect zoom = calendar.ZoomStripRect();
    // The strip is treated as twelve parts of two hours, so part 8 starts at 16:00. The extra 3
    // pixels keep the pointer off the boundary, where rounding down could pick the part to its
    // left.
    QTest::mouseClick(&calendar, Qt::LeftButton, {},
                      QPoint(zoom.left() + zoom.width() * 8 / 12 + 3, zoom.center().y()));
    EXPECT_EQ(calendar.Timeline().SpanStart(), k14March2015 + 16 * 3600);

    QTest::mouseClick(&calendar, Qt::LeftButton, {}, TimeLinePoint(calendar, 600, 1));
    ASSERT_EQ(plays.count(), 1);
    EXPECT_EQ(plays[0][0].toULongLong(), row);
    // The second signal argument is the offset into the recording. The bar begins at the span
    // start, so a click at 600 seconds means 600 seconds in, and the tolerance absorbs rounding to
    // whole pixels.
    EXPECT_NEAR(plays[0][1].toDouble(), 600, 10);

    // At 5000 seconds the bar has long ended, and band 0 holds no bar either.
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, TimeLinePoint(calendar, 5000));
    EXPECT_EQ(plays.count(), 1);  // empty part: nothing

    // The bar is drawn in its channel's band.
    const QImage image = calendar.grab().toImage();
    const QPoint inside = TimeLinePoint(calendar, 900, 1);
    // Both points share the same x, halfway along the bar, so a difference in colour can only come
    // from the band.
    const QPoint outside = TimeLinePoint(calendar, 900, 2);
    EXPECT_NE(image.pixelColor(inside), image.pixelColor(outside));
}

TEST_F(CatalogueUi, CalendarArrowsAndCursorMarker) {
    CDVRCalendarCtrl calendar(nullptr, 1421280000);  // 2015-01-15
    calendar.resize(900, 240);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, Centre(calendar.MonthPreviousRect()));
    // Stepping back from January wraps to December and leaves the year alone; only the year arrows
    // change it.
    EXPECT_EQ(calendar.Timeline().Month(), 12);
    EXPECT_EQ(calendar.Timeline().Year(), 2015);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, Centre(calendar.YearDownRect()));
    EXPECT_EQ(calendar.Timeline().Year(), 2014);

    calendar.ShowRecordingDay(k14March2015 + 3600);
    EXPECT_EQ(calendar.Timeline().Month(), 3);
    EXPECT_EQ(calendar.Timeline().Day(), 14);
    // The count is taken after the day change, so repaints caused by that change are not included.
    const int before = calendar.Repaints();
    calendar.SetCursorTime(10);
    calendar.SetCursorTime(200);  // under 300 s at the day zoom: no redraw
    EXPECT_EQ(calendar.Repaints(), before + 1);
    // The cursor time is relative to the recording's start at 01:00, not to midnight. The second
    // call moved it by 190 seconds, which was stored although nothing was redrawn.
    EXPECT_EQ(calendar.Timeline().CursorTime(), k14March2015 + 3600 + 200);
}

TEST_F(CatalogueUi, SearchPanelCriteriaAndSummary) {
    CRecTpyeSearch panel;
    QSignalSpy searches(&panel, &CRecTpyeSearch::SearchRequested);
    QSignalSpy plays(&panel, &CRecTpyeSearch::PlayRequested);

    // A folder spanning 3 to 5 March with alarm recordings only.
    panel.SetSummary(2, 1425369600 + 8 * 3600, 1425513600 + 20 * 3600);
    EXPECT_FALSE(panel.NormalBox()->isChecked());
    EXPECT_TRUE(panel.AlarmBox()->isChecked());
    EXPECT_EQ(panel.StartDate()->date(), QDate(2015, 3, 3));
    EXPECT_EQ(panel.EndDate()->date(), QDate(2015, 3, 5));
    SearchCriteria criteria = panel.GetCriteria();
    EXPECT_EQ(criteria.mode, 2u);
    EXPECT_EQ(criteria.range_start, 1425340800);  // 3 March 00:00:00
    EXPECT_EQ(criteria.range_end, 1425599999);    // 5 March 23:59:59
    EXPECT_TRUE(criteria.car_number.empty());

    panel.AddCarNumber("CAR7");
    panel.AddCarNumber("CAR8");
    // Entry 0 is "All", which gives an empty car number, so the two added cars sit at 1 and 2.
    panel.CarNumbers()->setCurrentIndex(2);
    panel.NormalBox()->setChecked(true);
    // A start time moves only the lower bound, here by 30600 seconds, while clearing the end time
    // keeps the upper bound at the last second of the day.
    panel.SetStartTime(SearchTime{8, 30, 0});
    panel.SetEndTime(std::nullopt);
    criteria = panel.GetCriteria();
    EXPECT_EQ(criteria.car_number, "CAR8");
    EXPECT_EQ(criteria.mode, 3u);
    EXPECT_EQ(criteria.range_start, 1425340800 + 8 * 3600 + 30 * 60);
    EXPECT_EQ(criteria.range_end, 1425599999);
    panel.ResetCarNumbers();
    EXPECT_EQ(panel.CarNumbers()->count(), 1);
    EXPECT_EQ(panel.CarNumbers()->currentText(), "All");

    QTest::mouseClick(panel.SearchButton(), Qt::LeftButton);
    EXPECT_EQ(searches.count(), 1);
    // The key goes straight to the panel rather than to a focused child, so the panel itself has
    // to turn Space into a play request.
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_EQ(plays.count(), 1);
}

TEST_F(CatalogueUi, BackupDialogShowsTheCopyAndEndsWithOk) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "out");
    std::vector<std::string> files;
    for (int i = 1; i <= 3; ++i) {
        const auto path = dir / ("20150314081502_0000_0" + std::to_string(i) + ".avi");
        testsupport::WriteFile(path, std::string(50000, 'a'));
        files.push_back(path.string());
    }
    CSearchFileCopy dialog;
    dialog.Prepare(files, (dir / "out").string());
    QStringList lines;
    QTimer watch;
    // exec() below does not return until the dialog closes, so this poll is the only code of the
    // test running during the copy. It stores a status line when it differs from the last one
    // stored, and closes the dialog once OK appears.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString line = dialog.StatusLine()->text();
        if (!line.isEmpty() && (lines.isEmpty() || lines.back() != line)) lines << line;
        if (dialog.OkButton()->isVisible()) {
            // Escape is sent before the OK click. Had it closed the dialog, exec() would have
            // returned something other than Accepted.
            QTest::keyClick(&dialog, Qt::Key_Escape);  // Esc does not close it
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        }
    });
    watch.start(5);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(lines.contains("copying 20150314081502_0000_01.avi 1/3"));
    EXPECT_EQ(lines.back(), "back up success, every copy verified");
    EXPECT_FALSE(dialog.CancelButton()->isVisible());
    // Three copies and the checksum list make four entries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 4);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/SHA256SUMS"));
}

TEST_F(CatalogueUi, BackupCancelClosesTheDialogWithoutAPartialFile) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "out");
    const auto big = dir / "20150314081502_0000.kvr";
    // 64 MiB gives the cancel click, 100 ms later, a copy to interrupt.
    testsupport::WriteFile(big, std::string(64 << 20, 'b'));
    CSearchFileCopy dialog;
    dialog.Prepare({big.string()}, (dir / "out").string());
    // The click is scheduled before exec() because nothing after that call runs until the dialog
    // has closed.
    QTimer::singleShot(100, [&] { QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton); });
    dialog.exec();
    // By the time exec() returns the worker has to be finished, and neither a part of the file nor
    // a checksum list may remain in the target folder.
    EXPECT_FALSE(dialog.Copy().WorkerActive());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST_F(CatalogueUi, BackupCommandNeedsAListAndAFolder) {
    RecordingShell shell;
    // With no files the command stops at a message and returns false.
    EXPECT_FALSE(RunBackupCommand(nullptr, shell, nullptr, {}));
    ASSERT_EQ(shell.Messages().size(), 1u);
    // An empty path plays the user dismissing the folder chooser, which ends the command without a
    // copy.
    shell.QueuePath(std::nullopt);
    EXPECT_FALSE(RunBackupCommand(nullptr, shell, nullptr, {"/r/a.kvr"}));
    const auto calls = shell.Calls();
    EXPECT_EQ(calls.back().kind, RecordingShell::Kind::kBrowseFolder);
    EXPECT_EQ(calls.back().text, "select back up path");
}

// The window's backup: the scanned folder's layout is kept below the chosen
// folder, and a different file already there is replaced only when the user
// says so; a backup that leaves one out ends with an error line.
TEST_F(CatalogueUi, BackupAsksBeforeReplacingAndKeepsTheFolderLayout) {
    testsupport::TempDir dir;
    const std::string name = "20150314081502_0000_01.avi";
    for (const char* car : {"car1", "car2"}) {
        std::filesystem::create_directories(dir / "rec" / car);
        // The fourth letter of the folder name, '1' or '2', fills the file, so the copies can be
        // told apart although both sources have the same file name.
        testsupport::WriteFile(dir / "rec" / car / name, std::string(30000, car[3]));
    }
    std::filesystem::create_directories(dir / "out/car1");
    testsupport::WriteFile(dir / "out/car1" / name, "another recording");
    RecordingShell shell;
    shell.QueuePath(testsupport::QPath(dir / "out"));
    // One answer is enough, since only car1 already has a file of that name in the target; car2
    // has no folder there yet.
    shell.QueueAnswer(MessageAnswer::kNo);
    QString status, summary;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The command creates its dialog internally, so it has to be found as the active modal
        // widget. The texts are read before the click that closes it.
        auto* dialog = qobject_cast<CSearchFileCopy*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->OkButton()->isVisible()) return;
        status = dialog->StatusLine()->text();
        summary = dialog->SummaryLine()->text();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    watch.start(5);
    // The last argument is the scanned root; each file's path below it, such as car1, is repeated
    // under the chosen folder. The command returns true even though one file was declined.
    EXPECT_TRUE(
        RunBackupCommand(nullptr, shell, nullptr,
                         {(dir / "rec/car1" / name).string(), (dir / "rec/car2" / name).string()},
                         (dir / "rec").string()));
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(testsupport::QPath(dir / "out/car1" / name)))
        << messages[0].toStdString();
    EXPECT_EQ(testsupport::ReadFile(dir / "out/car1" / name), "another recording");
    EXPECT_EQ(testsupport::ReadFile(dir / "out/car2" / name), std::string(30000, '2'));
    EXPECT_TRUE(status.startsWith("copy error:1 not copied")) << status.toStdString();
    EXPECT_EQ(summary, "1 copied, 1 not copied");
}

TEST_F(CatalogueUi, PropertyDialogsShowTheRowValues) {
    FilePropertyValues values;
    values.path = "/r/20150314081502_0000";
    values.file_type = ".avi";
    values.size = 2500000;
    values.duration = 3725;
    values.width[0] = 704;
    values.height[0] = 576;
    values.bit_rate[0] = 512000;
    // Index 6 is channel 7. The total bit rate adds up the channels, 512000 + 256000, giving
    // "768.000 kbps".
    values.bit_rate[6] = 256000;
    values.frame_rate[6] = 25;
    FileProperty file;
    file.SetValues(values);
    EXPECT_EQ(file.ControlText(property_controls::kSize), "2.38 MB");
    EXPECT_EQ(file.ControlText(property_controls::kDuration), "01:02:05");
    EXPECT_EQ(file.ControlText(property_controls::kBitRate), "768.000 kbps");
    EXPECT_EQ(file.ControlText(property_controls::kFileType), ".avi");
    EXPECT_EQ(file.ControlText(1078), "704 X 576 ");
    EXPECT_EQ(file.ControlText(1080), "512.000 kbps");
    // From channel 1 on, these controls are two ids apart per channel in this part of the dialog,
    // so index 6 is offset by 12.
    EXPECT_EQ(file.ControlText(1155 + 12), "256.000 kbps");  // channel 7
    EXPECT_EQ(file.ControlText(1157 + 12), "25 fps");
    EXPECT_EQ(file.ControlText(1082 + 6), "0 fps");

    SinglePropertyValues single;
    single.path = "/r/20150314101502_0000.kvr";
    single.channel = 4;
    single.width = 1280;
    single.height = 720;
    single.bit_rate = 2000000;
    SingleProperty one;
    one.SetValues(single);
    // The channel is stored from zero and shown from one.
    EXPECT_EQ(one.GroupCaption(), "channel 5");
    EXPECT_EQ(one.ControlText(SingleProperty::kResolution), "1280 X 720 ");
    EXPECT_EQ(one.ControlText(property_controls::kBitRate), "2000.000 kbps");

    QMenu menu;
    EXPECT_EQ(BuildListMenu(&menu, "German")->text(), "Eigenschaften");
    EXPECT_EQ(BuildListMenu(&menu, "English")->text(), "Property");
    // Building the menu again replaces its entry rather than adding a second one.
    EXPECT_EQ(menu.actions().size(), 1);
}

TEST_F(CatalogueUi, ScanRecordsReachTheListThroughTheWindowsEventLoop) {
    testsupport::TempDir dir;
    for (const char* name : {"20150314081502_0000_01.avi", "day/20150313081502_0001.kvr",
                             "20150315081502_0000_02.flv"}) {
        std::filesystem::create_directories((dir / name).parent_path());
        testsupport::WriteFile(dir / name, "x");
    }
    QObject window;
    RecordingCatalogue* current = nullptr;
    // The handler looks the catalogue up on every message, so the test can swap or clear it
    // without rebuilding the target. With none set, messages are answered with 0.
    QtMessageTarget target(&window, [&](uint32_t msg, WParam w, LParam l) {
        return current ? current->HandleMessage(msg, w, l) : 0;
    });
    auto catalogue = std::make_unique<RecordingCatalogue>(&target);
    current = catalogue.get();
    catalogue->OpenFolder(dir.path().string());
    // The macro keeps processing events while it waits. Without that the posted records would not
    // be handled and the scan could not finish.
    QTRY_VERIFY_WITH_TIMEOUT(!catalogue->IsScanning(), 5000);
    EXPECT_EQ(catalogue->Model().Count(), 3);
    // Of the three names only the .kvr, which is also the earliest, has no channel suffix.
    EXPECT_EQ(catalogue->Model().Row(0).channels, "");

    // Ending the window while the scan waits for it to take a record.
    testsupport::GateProber gate;
    catalogue = std::make_unique<RecordingCatalogue>(&target, gate);
    // The assignment above destroyed the first catalogue, so the pointer has to move on before the
    // event loop delivers anything.
    current = catalogue.get();
    catalogue->OpenFolder(dir.path().string());
    // Waits until the scan has entered the prober, so the catalogue is destroyed with a scan under
    // way rather than before it begins.
    ASSERT_TRUE(gate.entered.Wait(5000));
    gate.gate.Set();
    // This thread is not processing events here, so the destructor has to end the scan without the
    // window taking another record.
    delete catalogue.release();
    current = nullptr;
}
