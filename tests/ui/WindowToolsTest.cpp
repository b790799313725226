#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QXmlStreamReader>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "app/widgets/LanguageMenu.h"
#include "evidence/widgets/CVerifyDlg.h"
#include "fixture/DriveRecords.h"
#include "fixture/KvrRecording.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"
#include "map/widgets/CMapDlg.h"
#include "platform/RecordingShell.h"
#include "playback/PlayerCore.h"
#include "ui/CHelpDlg.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/PlaybackControls.h"
#include "ui/StatusLine.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

constexpr int kSeconds = 6;

fixture::RecordingSpec Spec() {
    fixture::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = kSeconds;
    spec.video = {176, 144, 25, 25};
    spec.start.minute = 50;
    return spec;
}

// A four-channel KVR recording with a GPS record a second; made once per run.
const std::string& Recording() {
    static const std::string made =
        testsupport::WriteKvrFile(testsupport::FixtureCacheDir() / "window_tools", Spec());
    return made;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
    return testsupport::WaitUntil(done, timeout_ms, 10);
}

QStringList Saved(const StatusLine* status) {
    QStringList paths;
    const QString head = "Snapshot saved: ", tail = " (click to open its folder)";
    for (const QString& line : status->History())
        if (line.startsWith(head) && line.endsWith(tail))
            paths << line.mid(head.size(), line.size() - head.size() - tail.size());
    return paths;
}

int FilesIn(const fs::path& folder) {
    if (!fs::is_directory(folder)) return 0;
    return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

struct WindowTools : ::testing::Test, testsupport::MainWindowHost {
    fs::path snaps = dir.path() / "snaps";

    void SetUp() override { ctx.GetSettings().Set(setting::kSnapshotPath, Q(snaps) + "/"); }
    // Plays the recording until every channel shows pictures.
    void OpenPlaying() {
        ASSERT_FALSE(Recording().empty());
        Open(QString::fromStdString(Recording()));
        ASSERT_TRUE(WaitUntil([&] {
            for (int c = 0; c < 4; ++c)
                if (dlg->Layout()->Window(c)->ShownCount() < 3) return false;
            return true;
        }));
    }
    void Command(int id) {
        dlg->Command(id);
        QApplication::processEvents();
    }
};

}  // namespace

// The snapshot button's file is named in the status line, is a picture in
// the chosen format that a standard reader opens at the recording's size,
// and a click on the notice opens its folder.
TEST_F(WindowTools, SnapshotNoticeNamesAFileInTheChosenFormat) {
    OpenPlaying();
    const struct {
        int setting;
        const char* extension;
        QByteArray magic;
    } cases[] = {{0, ".bmp", "BM"}, {1, ".png", "\x89PNG"}, {2, ".jpg", "\xFF\xD8\xFF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        ctx.GetSettings().Set(setting::kSnapshotFormat, c.setting);
        const qsizetype before = Saved(dlg->Status()).size();
        Command(ctl::kSnapshot);
        ASSERT_TRUE(WaitUntil([&] { return Saved(dlg->Status()).size() == before + 1; }))
            << dlg->Status()->History().join('\n').toStdString();
        const QString path = Saved(dlg->Status()).last();
        EXPECT_TRUE(path.startsWith(Q(snaps / "1") + "/")) << path.toStdString();
        EXPECT_TRUE(path.endsWith(c.extension)) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(file.read(c.magic.size()) == c.magic);
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(176, 144));
        EXPECT_FALSE(QFileInfo::exists(path + ".part"));
    }
    // The default stays BMP.
    EXPECT_EQ(AppContext(Q(dir.path() / "fresh")).GetSettings().Get(setting::kSnapshotFormat), 0);

    shell.Clear();
    QTest::mouseClick(dlg->Status(), Qt::LeftButton);
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, RecordingShell::Kind::kShellOpen);
    EXPECT_EQ(calls[0].text, Q(snaps / "1"));
}

// "Snapshot All Windows" in a window's menu saves one file per window that
// shows a picture: four channels in the 8-window layout give four files.
TEST_F(WindowTools, SnapshotAllWindowsWritesOneFilePerShownWindow) {
    OpenPlaying();
    dlg->Layout()->SetLayoutByCount(8);
    std::unique_ptr<QMenu> menu(dlg->Layout()->BuildContextMenu(0, dlg.get()));
    QAction* all = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Snapshot All Windows") all = action;
    ASSERT_NE(all, nullptr);
    all->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Saved(dlg->Status()).size() == 4; }))
        << dlg->Status()->History().join('\n').toStdString();
    QTest::qWait(300);  // a fifth file would have come by now
    EXPECT_EQ(Saved(dlg->Status()).size(), 4);
    for (int channel = 1; channel <= 8; ++channel)
        EXPECT_EQ(FilesIn(snaps / std::to_string(channel)), channel <= 4 ? 1 : 0) << channel;
}

// Once the recording has ended the windows show the blank picture: the
// snapshot button saves it as a black picture, and "Snapshot All Windows"
// finds no window with video to save.
TEST_F(WindowTools, TheBlankPictureIsSavedBlackAndAllWindowsSkipIt) {
    OpenPlaying();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int c = 0; c < 4; ++c) {
                const GCEVideoDialog* window = dlg->Layout()->Window(c);
                if (!window->HasPicture() || window->ShowsVideo()) return false;
            }
            return true;
        },
        30000));
    Command(ctl::kSnapshot);
    ASSERT_TRUE(WaitUntil([&] { return Saved(dlg->Status()).size() == 1; }))
        << dlg->Status()->History().join('\n').toStdString();
    const QImage image(Saved(dlg->Status()).last());
    ASSERT_EQ(image.size(), QSize(176, 144));
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 0), QPoint(87, 71), QPoint(175, 143)})
        EXPECT_EQ(image.pixel(at), qRgb(0, 0, 0)) << at.x() << "," << at.y();

    std::unique_ptr<QMenu> menu(dlg->Layout()->BuildContextMenu(0, dlg.get()));
    for (QAction* action : menu->actions())
        if (action->text() == "Snapshot All Windows") action->trigger();
    EXPECT_EQ(dlg->Status()->Text(), "No picture to save: the window shows no video");
}

// A snapshot that cannot be written is said, with the file and why.
TEST_F(WindowTools, ASnapshotThatCannotBeWrittenIsSaid) {
    OpenPlaying();
    fs::create_directories(snaps);
    testsupport::WriteFile(snaps / "1", "a file where the channel folder would go");
    Command(ctl::kSnapshot);
    ASSERT_TRUE(WaitUntil([&] { return dlg->Status()->Text().startsWith("Snapshot not saved: "); }))
        << dlg->Status()->History().join('\n').toStdString();
    const QString text = dlg->Status()->Text();
    EXPECT_TRUE(text.contains(Q(snaps / "1") + "/")) << text.toStdString();
    EXPECT_TRUE(text.contains("cannot create the folder")) << text.toStdString();
    EXPECT_EQ(dlg->Status()->CurrentKind(), StatusLine::Kind::kError);
}

// Before anything plays there is no picture: the press is refused with a
// notice instead of saving whatever the window shows much later.
TEST_F(WindowTools, SnapshotWithoutAPictureSaysSo) {
    Open();
    Command(ctl::kSnapshot);
    EXPECT_EQ(dlg->Status()->Text(), "No picture to save: the window shows no video");
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(snaps));
}

// Help shows the manual of the interface language, English where there is
// no translation; the page covers the keys and the command line.
TEST_F(WindowTools, HelpOpensTheManualInTheCurrentLanguage) {
    Open();
    const struct {
        const char* language;
        const char* page;
    } cases[] = {{"English", "manual_en"}, {"German", "manual_de"}, {"French", "manual_fr"},
                 {"Dutch", "manual_nl"},   {"中文", "manual_zh"},   {"Japanese", "manual_en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ctx.SetLanguage("language.ini", QString::fromUtf8(c.language));
        Command(ctl::kHelp);
        ASSERT_NE(dlg->Help(), nullptr);
        EXPECT_TRUE(dlg->Help()->isVisible());
        EXPECT_EQ(dlg->Help()->Browser()->source().toString(),
                  QString("qrc:/varrow/help/%1.html").arg(c.page));
        const QString text = dlg->Help()->Browser()->toPlainText();
        for (const char* needle :
             {"Shift+Left", "Ctrl+O", "--help", "SnapshotFormat", "varrow-tool verify"})
            EXPECT_TRUE(text.contains(needle)) << needle;
        EXPECT_FALSE(dlg->Help()->windowTitle().isEmpty());
    }
    EXPECT_TRUE(shell.Messages().empty());
}

// A language change turns the open manual and the map's Export track button
// to the new language.
TEST_F(WindowTools, AnOpenManualFollowsALanguageChange) {
    fs::create_directories(dir.path() / "Language");
    fs::copy_file(testsupport::SourceDir() / "resources/Language/language_french.ini",
                  dir.path() / "Language/language_french.ini");
    Open();
    Command(ctl::kHelp);
    ASSERT_TRUE(dlg->Help()->Browser()->source().toString().endsWith("manual_en.html"));
    ctx.GetLanguage().LoadLanguage("French");
    emit dlg->findChild<LanguageMenu*>()->LanguageChanged();
    EXPECT_TRUE(dlg->Help()->Browser()->source().toString().endsWith("manual_fr.html"));
    EXPECT_EQ(dlg->Help()->windowTitle(), "Manuel d'utilisation de Varrow");
    EXPECT_EQ(dlg->Map()->ExportTrackButton()->text(), "Exporter la trace");
}

// "Export track" in the map panel writes the playing recording's track: a
// GPX file a standard XML reader takes, one point per GPS record at the
// recorded positions; with nothing playing it says so.
TEST_F(WindowTools, ExportTrackWritesOnePointPerGpsRecord) {
    Open();
    dlg->Map()->ExportTrackButton()->click();
    EXPECT_EQ(dlg->Status()->Text(), "No recording is playing.");
    dlg.reset();

    OpenPlaying();
    const fs::path out = dir.path() / "out" / "drive.gpx";
    fs::create_directories(out.parent_path());
    shell.QueuePath(Q(out));
    dlg->Map()->ExportTrackButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->Map()->ExportRunning(); }));
    EXPECT_EQ(dlg->Status()->Text(),
              QString("%1 track points written to %2").arg(kSeconds).arg(Q(out)));

    QFile file(Q(out));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    const fixture::RecordingSpec spec = Spec();
    fixture::DriveSimulator drive(spec.start.UnixSeconds(), spec.car, spec.latitude,
                                  spec.longitude);
    int points = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"trkpt") continue;
        const fixture::GpsSample gps = drive.GpsAt(points);
        EXPECT_NEAR(xml.attributes().value("lat").toDouble(), gps.lat, 1e-6) << points;
        EXPECT_NEAR(xml.attributes().value("lon").toDouble(), gps.lon, 1e-6) << points;
        ++points;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(points, kSeconds);
}

// "Verify" in the list's row menu checks the backup folder holding the
// row's file against its SHA256SUMS (written by sha256sum) in a dialog.
TEST_F(WindowTools, VerifyFromTheListMenuShowsEachFilesOutcome) {
    ASSERT_FALSE(Recording().empty());
    TempDir backup;
    const std::string name = fs::path(Recording()).filename().string();
    for (const char* sub : {"a", "b", "c"}) {
        fs::create_directories(backup / sub);
        fs::copy_file(Recording(), backup / sub / name);
    }
    ASSERT_EQ(testsupport::RunCommand("cd '" + backup.path().string() +
                                      "' && sha256sum a/* b/* c/* > SHA256SUMS"),
              0);
    {
        std::fstream changed(backup / "b" / name, std::ios::in | std::ios::out | std::ios::binary);
        changed.seekp(100);
        changed.put('\x55');
    }
    fs::remove(backup / "c" / name);

    Open();
    dlg->OpenFolderPath(Q(backup.path()));
    QTableView* list = dlg->List();
    ASSERT_TRUE(WaitUntil([&] { return dlg->Catalogue().Model().Count() == 2; }));

    CVerifyDlg* verify = nullptr;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == "Verify") action->trigger();
        menu->close();
    });
    const QRect row = list->visualRect(dlg->Catalogue().Model().index(0, 0));
    emit list->customContextMenuRequested(row.center());
    ASSERT_TRUE(WaitUntil([&] {
        verify = dlg->findChild<CVerifyDlg*>();
        return verify && !verify->Job().Running() && verify->Table()->rowCount() == 3;
    })) << (verify ? verify->ResultLine()->text().toStdString() + " rows " +
                         std::to_string(verify->Table()->rowCount())
                   : std::string("no dialog"));
    std::map<QString, QString> outcomes;
    for (int r = 0; r < 3; ++r)
        outcomes[verify->Table()->item(r, 0)->text()] = verify->Table()->item(r, 1)->text();
    const QString file = QString::fromStdString(name);
    EXPECT_EQ(outcomes["a/" + file], "ok");
    EXPECT_EQ(outcomes["b/" + file], "changed");
    EXPECT_EQ(outcomes["c/" + file], "missing");
    EXPECT_EQ(verify->ResultLine()->text(), "2 of 3 files do not match SHA256SUMS.");

    // The same outcomes as the tool gives for the folder.
    std::string output;
    testsupport::RunCommand("'" + (testsupport::BuildDir() / "varrow-tool").string() +
                                "' verify '" + backup.path().string() + "'",
                            &output);
    std::map<QString, QString> tool;
    for (const QByteArray& line : QByteArray::fromStdString(output).split('\n')) {
        const QJsonObject item = QJsonDocument::fromJson(line).object();
        if (item.contains("file")) tool[item["file"].toString()] = item["status"].toString();
    }
    EXPECT_EQ(tool, outcomes);
}
