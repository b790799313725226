/*
 * Drives the settings dialog through its real controls and checks what reaches setting.ini, the
 * AppContext and the message shell. A test usually writes the file, opens a CSetting on the shared
 * context, changes controls by id and then accepts, rejects or clicks. The drawing mode and the
 * map type are stored as soon as their buttons are used, while the other fields wait for OK.
 * Answers and paths are queued in the recording shell before the click that asks for them.
 */
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "app/AppContext.h"
#include "app/ShowModeConsumer.h"
#include "app/widgets/CSetting.h"
#include "fixtures/AppTestSupport.h"
#include "fixtures/TestSupport.h"
#include "fixtures/TileFixtures.h"
#include "fixtures/WidgetTestSupport.h"
#include "platform/RecordingShell.h"
#include "ui/COrvexDlg.h"

using testsupport::QPath;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Keeps each mode handed on, in order, so a test can tell a mode that was only stored from one
// that was also applied.
struct Consumer : ShowModeConsumer {
    std::vector<int> modes;
    void SetShowMode(int mode) override { modes.push_back(mode); }
};

// The temporary folder, the context and the recording shell come from the TempAppContext base, so
// each test starts with its own settings file and an empty list of calls.
struct SettingDialog : ::testing::Test, testsupport::TempAppContext {
    Consumer consumer;

    // Qt needs an application object before the first widget is built, so it is ensured here and
    // not in the tests. The language is loaded before a dialog takes its texts from it.
    void SetUp() override {
        testsupport::EnsureApplication();
        ctx.SetShowModeConsumer(&consumer);
        ctx.GetLanguage().LoadLanguage();
    }
    // Replaces the whole file, so keys not named in the argument are absent and read as their
    // defaults. Call it before building the dialog, which fills its controls when it is
    // constructed.
    void Settings(const std::string& lumenfield) {
        WriteFile(dir / "setting.ini", "[Setting]\nLanguage=English\n[Lumenfield]\n" + lumenfield);
    }
    // Reads through the settings store and not from the dialog, so the tests compare what was
    // saved, not what the controls show.
    int Int(const IntSetting& s) const { return ctx.GetSettings().Get(s); }
    QString Str(const StringSetting& s) const { return ctx.GetSettings().Get(s); }

    // Looks a control up by id and checks its widget class as well: the cast gives null for
    // another class, and the failure names the id.
    template <typename W>
    static W* Find(const CSetting& d, int id) {
        auto* w = qobject_cast<W*>(d.Control(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Goes through QAbstractButton, so the same check serves check boxes and radio buttons.
    static bool Checked(const CSetting& d, int id) {
        return Find<QAbstractButton>(d, id)->isChecked();
    }
};

}  // namespace

TEST_F(SettingDialog, OpensWithTheStoredValues) {
    Settings(
        "SnapshotPath=/snap/\nRecPath=/rec/\nMapOffset=1\nMirrorCh2=1\nMirrorCh7=1\n"
        "ShowMode=5\nMapType=3\n");
    CSetting d(ctx);
    EXPECT_EQ(d.windowTitle(), "Setting");
    EXPECT_EQ(Find<QLineEdit>(d, CSetting::kSnapshotEdit)->text(), "/snap/");
    EXPECT_EQ(Find<QLineEdit>(d, CSetting::kRecordEdit)->text(), "/rec/");
    // The recording path is still filled from the file although its controls are hidden.
    for (int id : {CSetting::kRecordEdit, CSetting::kRecordLabel, CSetting::kRecordBrowse})
        EXPECT_TRUE(d.Control(id)->isHidden()) << id;
    EXPECT_TRUE(Checked(d, CSetting::kMapOffset));
    EXPECT_FALSE(Checked(d, CSetting::kMapPlayBack));
    std::vector<int> boxes, flags;
    for (int i = 0; i < kMirrorChannels; ++i) {
        boxes.push_back(Checked(d, CSetting::kMirrorBoxes[size_t(i)]));
        flags.push_back(ctx.Mirror(i));
    }
    EXPECT_EQ(boxes, (std::vector<int>{0, 1, 0, 0, 0, 0, 1, 0}));
    // The test never loads the mirror flags itself, so opening the dialog must have copied them
    // from the file into the context. Keys count from 1 and flags from 0: MirrorCh2 and MirrorCh7
    // are entries 1 and 6.
    EXPECT_EQ(flags, boxes);
    EXPECT_EQ(Find<QAbstractButton>(d, CSetting::kMirrorBoxes[6])->text(), "Channel7");
    EXPECT_TRUE(Checked(d, CSetting::kGdi));  // any mode but 0 is GDI
    EXPECT_TRUE(Checked(d, CSetting::kBingMap));
    EXPECT_TRUE(d.Control(CSetting::kBaiduMap)->isHidden());
    EXPECT_FALSE(d.Control(CSetting::kBaiduMap)->isEnabled());
}

TEST_F(SettingDialog, MapTypeOutsideTheTableSelectsNoButton) {
    for (const char* type : {"MapType=7\n", "MapType=-1\n"}) {
        Settings(type);
        CSetting d(ctx);
        for (int id :
             {CSetting::kGoogleMap, CSetting::kBaiduMap, CSetting::kOsMap, CSetting::kBingMap})
            EXPECT_FALSE(Checked(d, id)) << type << id;
    }
    // Without the key the default 2 applies and selects the kOsMap button. A stored 7 or -1 is not
    // replaced by that default, which is why the loop above finds no button checked.
    Settings("");
    CSetting d(ctx);
    EXPECT_TRUE(Checked(d, CSetting::kOsMap));
    EXPECT_TRUE(Checked(d, CSetting::kDirectDraw));
}

TEST_F(SettingDialog, PathLengthLimitsOnOk) {
    struct Case {
        int snapshot_length, record_length;
        const char* message;  // nullptr: accepted
    };
    // The limit is 240 characters for each path. The snapshot path is checked first and the first
    // failure ends the check, so two paths that are too long give one message.
    const std::vector<Case> cases = {
        {240, 0, nullptr},
        {241, 0, kSnapshotPathTooLong},
        {10, 241, kRecordPathTooLong},
        {241, 241, kSnapshotPathTooLong},
    };
    for (const auto& c : cases) {
        shell.Clear();
        CSetting d(ctx);
        d.show();
        // The slash counts towards the length, hence one letter fewer: 240 means a slash and 239
        // letters.
        Find<QLineEdit>(d, CSetting::kSnapshotEdit)
            ->setText("/" + QString(c.snapshot_length - 1, 'a'));
        Find<QLineEdit>(d, CSetting::kRecordEdit)->setText(QString(c.record_length, 'r'));
        Find<QPushButton>(d, CSetting::kOk)->click();
        if (c.message) {
            EXPECT_EQ(shell.Messages(), std::vector<QString>{c.message});
            // A refused OK leaves the dialog open, so the user can correct the path.
            EXPECT_TRUE(d.isVisible());
        } else {
            EXPECT_TRUE(shell.Messages().empty());
            EXPECT_EQ(d.result(), QDialog::Accepted);
        }
    }
}

TEST_F(SettingDialog, OkStoresExistingFoldersWithTheSeparator) {
    std::filesystem::create_directories(dir / "snaps");
    WriteFile(dir / "a-file", "x");
    struct Case {
        QString typed;
        QString stored;
    };
    const QString old = "/old/";
    // A path is stored only if it names an existing folder, with exactly one slash at the end
    // whether or not it was typed. A missing folder, a regular file or an empty field keeps the
    // old value.
    const std::vector<Case> cases = {
        {QPath(dir / "snaps"), QPath(dir / "snaps") + "/"},
        {QPath(dir / "snaps") + "/", QPath(dir / "snaps") + "/"},
        {QPath(dir / "missing"), old},
        {QPath(dir / "a-file"), old},
        {"", old},
    };
    for (const auto& c : cases) {
        Settings("SnapshotPath=/old/\nRecPath=/old/\n");
        CSetting d(ctx);
        Find<QLineEdit>(d, CSetting::kSnapshotEdit)->setText(c.typed);
        Find<QLineEdit>(d, CSetting::kRecordEdit)->setText(c.typed);
        d.accept();
        EXPECT_EQ(Str(setting::kSnapshotPath), c.stored) << c.typed.toStdString();
        EXPECT_EQ(Str(setting::kRecPath), c.stored) << c.typed.toStdString();
    }
}

TEST_F(SettingDialog, OkStoresFlagsTellsTheMapPanelAndHandsOnTheDrawingMode) {
    CSetting d(ctx);
    // Accepting a dialog with nothing changed still hands on the drawing mode, which accounts for
    // the leading 0 in the consumer's list below. The signal spy is attached to the second dialog
    // alone.
    d.accept();
    CSetting d2(ctx);
    QSignalSpy map(&d2, &CSetting::MapSettingsChanged);
    Find<QCheckBox>(d2, CSetting::kMapPlayBack)->setChecked(true);
    Find<QCheckBox>(d2, CSetting::kMirrorBoxes[4])->setChecked(true);
    Find<QCheckBox>(d2, CSetting::kMirrorBoxes[7])->setChecked(true);
    Find<QRadioButton>(d2, CSetting::kGdi)->setChecked(true);
    d2.accept();

    EXPECT_EQ(Int(setting::kMapOffset), 0);
    EXPECT_EQ(Int(setting::kMapPlayBack), 1);
    ASSERT_EQ(map.count(), 1);
    // The signal carries the offset flag first and the playback flag second, both as stored by
    // this OK.
    EXPECT_EQ(map[0][0].toInt(), 0);
    EXPECT_EQ(map[0][1].toInt(), 1);
    for (int i = 0; i < kMirrorChannels; ++i) {
        int expected = (i == 4 || i == 7) ? 1 : 0;
        EXPECT_EQ(Int(setting::kMirrorCh[i]), expected) << i;
        EXPECT_EQ(ctx.Mirror(i), expected) << i;
    }
    EXPECT_EQ(Int(setting::kShowMode), 1);
    EXPECT_EQ(consumer.modes, (std::vector<int>{0, 1}));
    EXPECT_EQ(ctx.ShowMode(), 1);
}

TEST_F(SettingDialog, DrawingRadioWritesAtOnceAndCancelKeepsTheRest) {
    CSetting d(ctx);
    Find<QRadioButton>(d, CSetting::kGdi)->click();
    // The click is stored at once, so cancelling the dialog later would not take it back.
    EXPECT_EQ(Int(setting::kShowMode), 1);
    Find<QRadioButton>(d, CSetting::kDirectDraw)->click();
    EXPECT_EQ(Int(setting::kShowMode), 0);
    Find<QCheckBox>(d, CSetting::kMapOffset)->setChecked(true);
    d.reject();
    EXPECT_EQ(Int(setting::kMapOffset), 0);
    // Although the file was written twice, no mode was handed on: that happens on OK, and this
    // dialog was rejected.
    EXPECT_TRUE(consumer.modes.empty());
}

TEST_F(SettingDialog, MapChoiceAsksForARestart) {
    Settings("MapType=2\n");
    {
        CSetting d(ctx);
        QSignalSpy closes(&d, &CSetting::CloseRequested);
        d.show();
        // The answer has to be queued before the click, because the question is asked and answered
        // while the click is being handled.
        shell.QueueAnswer(MessageAnswer::kCancel);
        Find<QRadioButton>(d, CSetting::kBingMap)->click();
        auto calls = shell.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].text, kRestartQuestion);
        EXPECT_EQ(calls[0].caption, kRestartCaption);
        EXPECT_EQ(calls[0].buttons, MessageButtons::kOkCancel);
        EXPECT_EQ(Int(setting::kMapType), 2);
        // On cancel the selection jumps back to the stored map type, so the buttons never show a
        // choice that was not saved.
        EXPECT_TRUE(Checked(d, CSetting::kOsMap));
        EXPECT_FALSE(Checked(d, CSetting::kBingMap));
        EXPECT_FALSE(ctx.RestartRequested());
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(closes.count(), 0);
    }
    CSetting d(ctx);
    QSignalSpy closes(&d, &CSetting::CloseRequested);
    d.show();
    shell.QueueAnswer(MessageAnswer::kOk);
    Find<QRadioButton>(d, CSetting::kGoogleMap)->click();
    // On OK the choice is stored and a restart requested, and the dialog closes without its own OK
    // button. CloseRequested is emitted once, so the owner can close as well.
    EXPECT_EQ(Int(setting::kMapType), 0);
    EXPECT_TRUE(ctx.RestartRequested());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(SettingDialog, BrowseFillsTheFieldUnlessThePathIsTooLong) {
    Settings("SnapshotPath=/start/\n");
    CSetting d(ctx);
    auto* field = Find<QLineEdit>(d, CSetting::kSnapshotEdit);
    auto* browse = Find<QPushButton>(d, CSetting::kSnapshotBrowse);

    // A slash and 240 letters make 241 characters, one over the limit. The path is refused when it
    // is chosen, not on OK, and the field keeps its text.
    shell.QueuePath("/" + QString(240, 'x'));
    browse->click();
    EXPECT_EQ(shell.Messages(), std::vector<QString>{kBrowsedPathTooLong});
    EXPECT_EQ(field->text(), "/start/");

    // An empty answer means that no folder was chosen; the field stays as it is and no message
    // appears.
    shell.QueuePath(std::nullopt);
    browse->click();
    EXPECT_EQ(field->text(), "/start/");

    shell.QueuePath("/" + QString(239, 'y'));
    browse->click();
    EXPECT_EQ(field->text(), "/" + QString(239, 'y'));

    auto calls = shell.Calls();
    // Three folder questions and one message. For a folder question the shell records the starting
    // folder as the caption, here the path that was in the field.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, RecordingShell::Kind::kBrowseFolder);
    EXPECT_EQ(calls[0].text, "Please selete output directoy of photos");
    EXPECT_EQ(calls[0].caption, "/start/");
}

TEST_F(SettingDialog, MainWindowAppliesTheSettingsAndClosesOnItsCloseCommand) {
    Settings("MirrorCh6=1\nShowMode=1\n");
    COrvexDlg dlg(ctx, QPath(dir / "u/day/rec.kvr"));
    // Building the main window is enough to load the flags: MirrorCh6 is entry 5.
    EXPECT_EQ(ctx.Mirror(5), 1);
    EXPECT_EQ(ctx.ShowMode(), 1);  // handed to the window's channel filter
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Monitor Client");
    EXPECT_EQ(dlg.Command(COrvexDlg::kCloseButton), 1);
    QApplication::processEvents();  // the close command is posted
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

// The tile source and the code page are checked on OK: one that cannot be
// used is named in a message, the dialog stays open and nothing is stored.
TEST_F(SettingDialog, MapTilesAndCodePageAreCheckedThenStored) {
    const auto mbtiles = dir / "area.mbtiles";
    // Both sources hold the same single tile, once as a database and once as a folder, so the
    // accepted cases differ only in the form of the source.
    tiletest::WriteMbTiles(mbtiles, {{{1, 0, 0}, tiletest::FakePng("t")}});
    tiletest::WriteTileFolder(dir / "tiles", {{{1, 0, 0}, tiletest::FakePng("t")}});
    WriteFile(dir / "notes.txt", "not tiles");
    struct Case {
        QString source;
        QString code_page;
        QString message;  // empty: accepted
    };
    // An empty source is accepted as well. The last case pairs a usable source with an unknown
    // code page; the old source must survive it, which shows that both checks come before anything
    // is stored.
    const std::vector<Case> cases = {
        {QPath(mbtiles), "GB18030", {}},
        {QPath(dir / "tiles"), "BIG5", {}},
        {"", "Shift_JIS", {}},
        {QPath(dir / "missing.mbtiles"), "GB18030",
         "Map tiles: " + QPath(dir / "missing.mbtiles") + " does not exist"},
        {QPath(dir / "notes.txt"), "GB18030",
         "Map tiles: " + QPath(dir / "notes.txt") +
             " is neither an MBTiles file nor a folder of z/x/y tiles"},
        {QPath(mbtiles), "klingon", "Unknown code page: klingon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " " + c.code_page.toStdString());
        // The old values are written again for each case, so a refused OK can be told from one
        // that stored something.
        Settings("MapTileSource=/old.mbtiles\nMapTileCacheMB=64\nCarInfoCodePage=EUC-KR\n");
        shell.Clear();
        CSetting d(ctx);
        d.show();
        EXPECT_EQ(Find<QLineEdit>(d, CSetting::kTileSourceEdit)->text(), "/old.mbtiles");
        EXPECT_EQ(Find<QSpinBox>(d, CSetting::kTileCacheSize)->value(), 64);
        EXPECT_EQ(Find<QComboBox>(d, CSetting::kCodePage)->currentText(), "EUC-KR");
        Find<QLineEdit>(d, CSetting::kTileSourceEdit)->setText(c.source);
        Find<QSpinBox>(d, CSetting::kTileCacheSize)->setValue(8);
        Find<QComboBox>(d, CSetting::kCodePage)->setCurrentText(c.code_page);
        // An unrelated box is ticked too: after a refusal it must still read 0, so the dialog
        // stores either everything or nothing.
        Find<QCheckBox>(d, CSetting::kMapOffset)->setChecked(true);
        Find<QPushButton>(d, CSetting::kOk)->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(shell.Messages().empty());
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(Str(setting::kMapTileSource), c.source);
            EXPECT_EQ(Int(setting::kMapTileCacheMB), 8);
            EXPECT_EQ(Str(setting::kCarInfoCodePage), c.code_page);
        } else {
            EXPECT_EQ(shell.Messages(), std::vector<QString>{c.message});
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(Str(setting::kMapTileSource), "/old.mbtiles");
            EXPECT_EQ(Str(setting::kCarInfoCodePage), "EUC-KR");
            EXPECT_EQ(Int(setting::kMapOffset), 0);
        }
    }
}

TEST_F(SettingDialog, TileSourceIsChosenAsAFileOrAFolderInTheLanguageInUse) {
    ctx.GetLanguage().LoadLanguage(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"));
    CSetting d(ctx);
    EXPECT_EQ(Find<QLabel>(d, CSetting::kTileSourceLabel)->text(),
              QString::fromUtf8(
                  "\xE7\xA6\xBB\xE7\xBA\xBF\xE5\x9C\xB0\xE5\x9B\xBE\xE7\x93\xA6\xE7\x89\x87"));
    // The two buttons ask different questions, one for a file and one for a folder, but fill the
    // same field; the second choice replaces the first.
    shell.QueuePath("/maps/area.mbtiles");
    Find<QPushButton>(d, CSetting::kTileSourceFile)->click();
    EXPECT_EQ(Find<QLineEdit>(d, CSetting::kTileSourceEdit)->text(), "/maps/area.mbtiles");
    shell.QueuePath("/maps/tiles");
    Find<QPushButton>(d, CSetting::kTileSourceFolder)->click();
    EXPECT_EQ(Find<QLineEdit>(d, CSetting::kTileSourceEdit)->text(), "/maps/tiles");
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, RecordingShell::Kind::kOpenFile);
    EXPECT_EQ(calls[1].kind, RecordingShell::Kind::kBrowseFolder);
    EXPECT_EQ(calls[1].text, ctx.GetLanguage().GetText("IDS_TIPS_SelectTileFolder"));
    // The check above compares two lookups of the same text and would also pass if both gave this
    // placeholder, so the placeholder is ruled out here.
    EXPECT_NE(calls[1].text, "Not found");
}
// The drawing choices are named for what they do on this platform, in every
// interface language, and still store the designed values.
TEST_F(SettingDialog, DrawingChoicesAreNamedForWhatTheyDo) {
    // The context looks for languages below the temporary folder, so the German file has to be
    // copied there before it can be loaded.
    std::filesystem::create_directories(dir / "Language");
    std::filesystem::copy_file(testsupport::SourceDir() / "resources/Language/language_german.ini",
                               dir / "Language/language_german.ini");
    const struct {
        const char* language;
        const char* yuv;
        const char* rgb;
    } cases[] = {{"English", "YUV path (fast)", "RGB path"},
                 {"German", "YUV-Pfad (schnell)", "RGB-Pfad"}};
    for (const auto& c : cases) {
        ctx.GetLanguage().LoadLanguage(c.language);
        // A new dialog is built after each language change, so its texts come from the language
        // just loaded.
        CSetting d(ctx);
        EXPECT_EQ(Find<QRadioButton>(d, CSetting::kDirectDraw)->text(), c.yuv) << c.language;
        EXPECT_EQ(Find<QRadioButton>(d, CSetting::kGdi)->text(), c.rgb) << c.language;
        // The click stores the mode without OK, so the value can be read straight back. It depends
        // on the button alone, whatever the label says.
        Find<QRadioButton>(d, CSetting::kGdi)->click();
        EXPECT_EQ(Int(setting::kShowMode), kShowGdi);
        Find<QRadioButton>(d, CSetting::kDirectDraw)->click();
        EXPECT_EQ(Int(setting::kShowMode), kShowDirectDraw);
    }
}
