// The main window driven as a user drives it: a control pressed, then what
// the window shows or the file that appears.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "app/widgets/DialogTexts.h"
#include "app/widgets/LanguageMenu.h"
#include "catalogue/RecordingCatalogue.h"
#include "catalogue/widgets/CDVRCalendarCtrl.h"
#include "catalogue/widgets/CRecTpyeSearch.h"
#include "catalogue/widgets/FileProperty.h"
#include "fixture/KvrRecording.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"
#include "map/widgets/CMapDlg.h"
#include "map_ui/MapPageSupport.h"
#include "platform/RecordingShell.h"
#include "playback/ClipNames.h"
#include "playback/PlayerCore.h"
#include "sensor/widgets/COScopeCtrl.h"
#include "sensor/widgets/CSaveVideoFileDlg.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/MainWindowGeometry.h"
#include "ui/PlaybackControls.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// A four-channel manual recording ("..._1000.kvr") of thirty seconds with
// sensor records; made once per run.
const std::string& Recording() {
    static const std::string made = [] {
        fixture::RecordingSpec spec;
        spec.channels = 4;
        spec.seconds = 30;
        spec.video = {176, 144, 25, 25};
        spec.start.minute = 50;
        return testsupport::WriteKvrFile(testsupport::FixtureCacheDir() / "userpaths_kvr30", spec);
    }();
    return made;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 15000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

template <typename T>
T* Control(QWidget* parent, int id) {
    for (T* child : parent->findChildren<T*>())
        if (ControlId(child) == id) return child;
    return nullptr;
}

// A dialog the window opens, once it is shown.
template <typename T>
T* OpenDialog() {
    T* found = nullptr;
    WaitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        },
        5000);
    return found;
}

struct UserPaths : ::testing::Test, testsupport::MainWindowHost {
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w != dlg.get() && w->isVisible()) w->close();
    }
    void Open(const std::string& file = {}) {
        dlg = std::make_unique<COrvexDlg>(ctx, QString::fromStdString(file));
        dlg->resize(1400, 850);
        dlg->show();
    }
    // Started with the recording: it is listed and plays forward.
    void Playing() {
        ASSERT_FALSE(Recording().empty());
        Open(Recording());
        ASSERT_TRUE(WaitUntil([&] { return dlg->CurrentRow() >= 0; }));
        ASSERT_TRUE(WaitUntil([&] { return !dlg->Wave()->State().Idle(); }));
    }
    void Press(int id) { QTest::mouseClick(dlg->Controls()->Button(id), Qt::LeftButton); }
    void ChooseLanguage(const QString& file, const QString& name) {
        fs::copy_file(testsupport::SourceDir() / "resources/Language" / file.toStdString(),
                      dir / "Language" / file.toStdString(), fs::copy_options::overwrite_existing);
        auto* menu = dlg->findChild<LanguageMenu*>();
        menu->Rebuild();
        for (QAction* action : menu->actions()) {
            if (action->text() == name) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no language item " << name.toStdString();
    }
    int Slider() const { return dlg->Wave()->State().SliderPosition(); }
    QSlider* PositionSlider() const { return Control<QSlider>(dlg->Wave(), 1013); }
};

// The full-screen button leaves the program running behind the full-screen
// layout; Escape brings the window back; the close button ends the run.
TEST_F(UserPaths, FullScreenAndBackWhileTheWindowRuns) {
    Open();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        Press(ctl::kFullScreen);
        QTest::qWait(50);
        GCEVideoLayoutDialog* layout = dlg->Layout();
        EXPECT_TRUE(layout->IsFullScreen());
        EXPECT_TRUE(layout->isWindow());
        EXPECT_FALSE(dlg->isVisible());
        QMenu* menu = layout->BuildContextMenu(0, layout);
        EXPECT_TRUE(menu->actions().at(0)->isEnabled()) << "Exit Fullscreen";
        delete menu;
        QTest::keyClick(layout, Qt::Key_Escape);
        QTest::qWait(50);
        EXPECT_FALSE(layout->IsFullScreen());
        EXPECT_EQ(layout->parentWidget(), dlg.get());
        EXPECT_TRUE(dlg->isVisible());
        // Again, and back through the menu's Exit Fullscreen.
        Press(ctl::kFullScreen);
        QTest::qWait(50);
        menu = layout->BuildContextMenu(0, layout);
        menu->actions().at(0)->trigger();
        delete menu;
        EXPECT_TRUE(dlg->isVisible());
        checked = true;
        Press(ctl::kClose);
    });
    QTimer hang;  // a run that hangs ends here and fails below
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [&] { dlg->done(-1); });
    hang.start(20000);
    EXPECT_EQ(dlg->Run(), QDialog::Accepted);
    EXPECT_TRUE(checked) << "the run ended before the full-screen checks";
}

// A click on the position bar seeks to the clicked point; keys and page
// steps seek as well.
TEST_F(UserPaths, PositionBarClickAndKeysSeek) {
    Playing();
    QSlider* slider = PositionSlider();
    ASSERT_NE(slider, nullptr);
    ASSERT_LE(Slider(), 5);
    // Once the slider's hold is over it shows where the clock went; each
    // range lies beyond what playing on alone reaches in that time.
    auto settles_in = [&](int low, int high) {
        QTest::qWait(1100);
        return WaitUntil([&] { return Slider() >= low && Slider() <= high; }, 4000);
    };
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() / 2, slider->height() / 2));
    EXPECT_TRUE(settles_in(14, 19)) << "a click in the middle of 30 s; at " << Slider();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_TRUE(settles_in(0, 3)) << "Home seeks to the start; at " << Slider();
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_TRUE(settles_in(slider->pageStep() - 1, slider->pageStep() + 3))
        << "a page step seeks; at " << Slider();
}

// A clip cut in the window gets the name the tool gives it (flag digits of
// the recording's name), and the save dialog starts in a real folder: the
// record path, or the user's videos folder when none is set.
TEST_F(UserPaths, CutClipIsNamedLikeTheToolsAndSavedInARealFolder) {
    const fs::path record_path = dir / "records";
    fs::create_directories(record_path);
    Playing();
    CWaveDlg* wave = dlg->Wave();
    auto* set_cut = Control<QPushButton>(wave, CWaveDlg::kSetCutButton);
    auto* cut = Control<QPushButton>(wave, CWaveDlg::kCutVideoButton);
    ASSERT_TRUE(set_cut && cut);
    ASSERT_TRUE(WaitUntil([&] { return Slider() >= 2; }));
    QTest::mouseClick(set_cut, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Slider() >= 5; }));
    QTest::mouseClick(set_cut, Qt::LeftButton);
    ASSERT_EQ(wave->State().CutCount(), 2);
    const int from = wave->State().CutSecond(0);
    const std::string expected = ClipFileName(Recording(), RecordingContainer::Kvr, from, 1);
    ASSERT_NE(expected.find("_1000_01.avi"), std::string::npos) << expected;

    // Nothing stored: the videos folder, a real one.
    QString first_folder;
    QTimer::singleShot(0, [&] {
        if (auto* save = OpenDialog<CSaveVideoFileDlg>()) {
            first_folder = save->Folder();
            save->reject();
        }
    });
    QTest::mouseClick(cut, Qt::LeftButton);
    EXPECT_FALSE(first_folder.isEmpty());
    EXPECT_TRUE(QFileInfo(first_folder).isAbsolute() && QFileInfo(first_folder).isDir())
        << first_folder.toStdString();
    EXPECT_NE(QDir(first_folder).canonicalPath(), QDir::current().canonicalPath());

    // With a record path: there, and the clip appears under the tool's name.
    ctx.GetSettings().Set(setting::kRecPath, Q(record_path));
    QString folder, name;
    QTimer::singleShot(0, [&] {
        auto* save = OpenDialog<CSaveVideoFileDlg>();
        if (!save) return;
        folder = save->Folder();
        for (int c = 1; c <= SaveChoice::kChannels; ++c) save->ChannelBox(c)->setChecked(c == 1);
        name = save->NameField();
        save->accept();
    });
    QTest::mouseClick(cut, Qt::LeftButton);
    EXPECT_EQ(folder, Q(record_path));
    EXPECT_EQ(name.toStdString(), expected);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(record_path / expected); }, 30000))
        << "no " << expected;
    // The cut plays forward while it is written, and the play button shows it.
    EXPECT_EQ(dlg->Core().PlayMode(), kPlayingForward);
    EXPECT_EQ(PlaybackControls::PictureOf(dlg->Controls()->Button(ctl::kPlay)), picture::kPause);
}

// A video window's Property shows that channel alone; the property dialogs
// and the list menu speak the chosen language.
TEST_F(UserPaths, PropertyOfAVideoWindowShowsItsChannelInTheLanguage) {
    Playing();
    ChooseLanguage("language_french.ini", "French");
    GCEVideoLayoutDialog* layout = dlg->Layout();
    std::unique_ptr<QMenu> menu(layout->BuildContextMenu(1, layout));
    QAction* property = nullptr;
    for (QAction* item : menu->actions())
        if (item->text() == QString::fromUtf8("Propriétés")) property = item;
    ASSERT_NE(property, nullptr);
    ASSERT_TRUE(property->isEnabled()) << property->text().toStdString();
    property->trigger();
    auto* single = OpenDialog<SingleProperty>();
    ASSERT_NE(single, nullptr) << "no channel property dialog";
    EXPECT_EQ(single->GroupCaption(), "channel 2");
    EXPECT_EQ(single->ControlText(SingleProperty::kResolution), "176 X 144 ");
    EXPECT_EQ(single->windowTitle(), ctx.GetLanguage().DialogTitle(SingleProperty::kDialogId));
    EXPECT_EQ(Control<QLabel>(single, 1065)->text(), ctx.GetLanguage().ControlText(235, 1065));
    EXPECT_NE(Control<QLabel>(single, 1065)->text(), "File type:");
    auto* ok = Control<QPushButton>(single, 1059);
    ASSERT_NE(ok, nullptr) << "no OK button";
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(single->isVisible());

    // The whole recording, from the list.
    auto* whole = new FileProperty(dlg.get(), &ctx.GetLanguage());
    whole->FillFromRow(dlg->Catalogue().Model(), dlg->CurrentRow());
    whole->show();
    EXPECT_EQ(Control<QLabel>(whole, 1077)->text(), ctx.GetLanguage().ControlText(235, 1077));
    EXPECT_NE(Control<QPushButton>(whole, 1059), nullptr);
    delete whole;
    QMenu list_menu;
    EXPECT_EQ(BuildListMenu(&list_menu, ctx.LanguageName())->text(),
              ListMenuPropertyText(ListMenuResource("French")));
}

// A language change relabels the map panel, its page's "fit route" button
// and the help button; the sensor panel's messages follow the built-in
// Chinese table.
TEST_F(UserPaths, MapAndSensorPanelFollowTheLanguage) {
    fs::create_directory_symlink(testsupport::BuildDir() / "images", dir / "images");
    ctx.SetMapType(kMapOsm);
    Playing();
    Press(ctl::kMap);
    QWebEngineView* page = dlg->Map()->View();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(maptest::WaitTrue(page, "typeof MapPage !== 'undefined' && MapPage.state.ready"));
    const auto fit_shows = [&](const QString& text) {
        return maptest::WaitTrue(
            page, QString("document.querySelector('.map-fit').textContent === '%1'").arg(text),
            5000);
    };
    QPushButton* help = dlg->Controls()->Button(ctl::kHelp);
    EXPECT_TRUE(fit_shows("Fit route"));
    EXPECT_EQ(help->text(), "Help");
    // Paused, no car moves to carry the new language to the page.
    Press(ctl::kPlay);
    ASSERT_EQ(dlg->Core().PlayMode(), kPausedForward);

    ChooseLanguage("language_french.ini", "French");
    auto* clear_line = Control<QPushButton>(dlg->Map()->BrowserWindow(), 1059);
    ASSERT_NE(clear_line, nullptr);
    EXPECT_EQ(clear_line->text(), ctx.GetLanguage().ControlText(CMapDlg::kDialogId, 1059));
    EXPECT_NE(clear_line->text(), "Clear line");
    EXPECT_TRUE(fit_shows("Afficher tout le trajet"));
    EXPECT_EQ(help->text(), "Aide");
    const struct {
        const char* file;
        const char* name;
        const char* fit;
        const char* help;
    } others[] = {{"language_german.ini", "German", "Ganze Strecke zeigen", "Hilfe"},
                  {"language_dutch.ini", "Dutch", "Hele route tonen", "Help"}};
    for (const auto& other : others) {
        ChooseLanguage(other.file, other.name);
        EXPECT_TRUE(fit_shows(QString::fromUtf8(other.fit))) << other.name;
        EXPECT_EQ(help->text(), QString::fromUtf8(other.help)) << other.name;
    }

    auto* menu = dlg->findChild<LanguageMenu*>();
    menu->Rebuild();
    QAction* chinese = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QString::fromUtf8("中文")) chinese = action;
    ASSERT_NE(chinese, nullptr);
    chinese->trigger();
    EXPECT_EQ(clear_line->text(), QString::fromUtf8("清除轨迹"));
    EXPECT_TRUE(fit_shows(QString::fromUtf8("显示全部轨迹")));
    EXPECT_EQ(help->text(), QString::fromUtf8("帮助"));
    Press(ctl::kReverse);
    QTest::mouseClick(Control<QPushButton>(dlg->Wave(), CWaveDlg::kSetCutButton), Qt::LeftButton);
    ASSERT_FALSE(shell.Messages().empty());
    EXPECT_EQ(shell.Messages().back(), QString::fromUtf8("倒放时不能截取视频"));
}

// The calendar shows the playing recording's day, and its marker stands at
// the played second, counted back in reverse play.
TEST_F(UserPaths, CalendarMarkerFollowsForwardAndReversePlay) {
    Playing();
    const CalendarTimeline& timeline = dlg->Wave()->Calendar()->Timeline();
    const int64_t start = dlg->Catalogue().Model().Row(dlg->CurrentRow()).entry.start_seconds;
    ASSERT_TRUE(WaitUntil([&] { return Slider() >= 3; }));
    EXPECT_NEAR(timeline.CursorTime() - start, Slider(), 1);
    Press(ctl::kReverse);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Core().PlayMode() == kPlayingReverse; }));
    QTest::qWait(1500);
    const int64_t back = timeline.CursorTime() - start;
    EXPECT_NEAR(back, Slider(), 1);
    QTest::qWait(1500);
    EXPECT_LT(timeline.CursorTime() - start, back) << "the marker does not go back";

    // A bar clicked in the calendar plays its recording forward from there.
    emit dlg->Wave()->Calendar()->PlayRequested(dlg->Catalogue().Model().Row(dlg->CurrentRow()).id,
                                                12);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return dlg->Core().PlayMode() == kPlayingForward && Slider() >= 11 && Slider() <= 16;
        },
        6000))
        << "at " << Slider();
}

// The list shows whole times, cells aligned as their headers; a manual
// recording with a short name has its record-type picture and is found by
// the normal search.
TEST_F(UserPaths, ListColumnsAndTheNormalSearchOfShortNames) {
    Playing();
    QTableView* list = dlg->List();
    const RecordingListModel& model = dlg->Catalogue().Model();
    const QModelIndex time = model.index(dlg->CurrentRow(), RecordingListModel::kTime);
    EXPECT_EQ(time.data().toString(), "08:50:00");
    EXPECT_GT(list->columnWidth(RecordingListModel::kTime),
              QFontMetrics(list->font()).horizontalAdvance(time.data().toString()) + 6);
    for (int c = 0; c < RecordingListModel::kColumnCount; ++c) {
        const int align = model.index(0, c).data(Qt::TextAlignmentRole).toInt();
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask,
                  c == RecordingListModel::kPath ? Qt::AlignLeft : Qt::AlignHCenter)
            << "column " << c;
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), align);
    }
    EXPECT_EQ(model.index(dlg->CurrentRow(), RecordingListModel::kKind)
                  .data(RecordingListModel::kKindPictureRole)
                  .toInt(),
              0);

    CRecTpyeSearch* search = dlg->Search();
    search->NormalBox()->setChecked(true);
    search->AlarmBox()->setChecked(false);
    const QDate day(2026, 3, 14);
    search->StartDate()->setDate(day);
    search->EndDate()->setDate(day);
    QTest::mouseClick(search->SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return model.Count() > 0; }));
    QTest::qWait(300);
    bool found = false;
    for (int r = 0; r < model.Count(); ++r) found |= model.Row(r).path == Recording();
    EXPECT_TRUE(found) << "the manual recording is not found by the normal search";
}

// The hover text over the graph names the recording's clock time (local, as
// the name says) and follows the samples while the pointer rests.
TEST_F(UserPaths, GraphHoverShowsTheRecordingsClockAndFollowsTheSamples) {
    const char* saved = std::getenv("TZ");
    const std::string old = saved ? saved : "";
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    Playing();
    COScopeCtrl* scope = dlg->Wave()->Scope();
    ASSERT_TRUE(WaitUntil([&] { return Slider() >= 3; }));
    const QPoint rest(scope->width() - 20, scope->height() / 2);
    QTest::mouseMove(scope, rest);
    QMouseEvent move(QEvent::MouseMove, rest, scope->mapToGlobal(rest), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(scope, &move);
    const QString first = scope->HoverText();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith("08:50:")) << first.toStdString();
    QTest::qWait(1500);
    EXPECT_NE(scope->HoverText(), first) << "the text stands still while samples arrive";
    dlg.reset();
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// "^" enlarges the map over the video layout; "Video" puts the map beside
// the layout again, where "Map" keeps it as it is.
TEST_F(UserPaths, MapEnlargeAndTheMapAndVideoButtons) {
    Open();
    Press(ctl::kMap);
    CMapDlg* map = dlg->Map();
    ASSERT_TRUE(map->isVisible());
    const QRect beside = map->geometry();
    EXPECT_FALSE(beside.intersects(dlg->Layout()->geometry()));
    auto* enlarge = Control<QToolButton>(map->BrowserWindow(), 1060);
    ASSERT_NE(enlarge, nullptr);
    QTest::mouseClick(enlarge, Qt::LeftButton);
    EXPECT_TRUE(map->Enlarged());
    EXPECT_TRUE(map->geometry().contains(dlg->Layout()->geometry()));
    Press(ctl::kMap);
    EXPECT_TRUE(map->geometry().contains(dlg->Layout()->geometry())) << "Map keeps the map as is";
    Press(ctl::kVideo);
    EXPECT_FALSE(map->Enlarged());
    EXPECT_EQ(map->geometry(), beside);
    EXPECT_TRUE(map->isVisible());
}

// The window's menu has an about box in the language; an empty window
// shows the idle picture; the backup refuses an empty folder choice.
TEST_F(UserPaths, AboutBoxIdlePictureAndEmptyBackupChoice) {
    Open();
    ChooseLanguage("language_french.ini", "French");
    dlg->ShowAbout();
    QDialog* about = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "IDD100" && w->isVisible()) about = qobject_cast<QDialog*>(w);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), ctx.GetLanguage().DialogTitle(100));
    EXPECT_FALSE(Control<QLabel>(about, 1021)->text().isEmpty());
    QTest::mouseClick(Control<QPushButton>(about, 1), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());

    GCEVideoDialog* window = dlg->Layout()->Window(0);
    // A menu request a video window leaves to its parents is no window menu.
    bool window_menu = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            window_menu = true;
            popup->close();
        }
    });
    QContextMenuEvent on_video(QContextMenuEvent::Mouse, QPoint(20, 20),
                               window->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(window, &on_video);
    QTest::qWait(400);
    EXPECT_FALSE(window_menu);

    const QImage shown = window->grab().toImage();
    const QColor corner = shown.pixelColor(3, 3);
    int differing = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4) differing += shown.pixelColor(x, y) != corner;
    EXPECT_GT(differing, 20) << "an empty window shows no idle picture";

    // Backup: a listed recording, then a folder choice with no path.
    dlg->OpenFiles({QString::fromStdString(Recording())});
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() > 0; }));
    shell.Clear();
    shell.QueuePath(QStringLiteral(""));  // a choice without a path
    QTest::mouseClick(dlg->Search()->BackupButton(), Qt::LeftButton);
    const auto calls = shell.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().text, "select back up path");
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages().front(), kPathEmptyText);
}

}  // namespace
