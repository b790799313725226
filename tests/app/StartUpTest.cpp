/*
 * Runs the program's start and exit sequence without a real window and checks what it leaves
 * behind: settings, language files, desktop entries, messages and a relaunched copy. The Start
 * fixture passes COrvexApp an Environment whose callbacks record what the main window would have
 * seen and which program would have been launched. Other tests call the command line parser, the
 * default settings writer and the browser flag builder directly, or run the built binary through a
 * shell.
 */
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>

#include "app/COrvexApp.h"
#include "fixtures/TestSupport.h"
#include "platform/BrowserEnvironment.h"
#include "platform/DesktopIntegration.h"
#include "platform/RecordingShell.h"

using testsupport::QPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// One start of the program with the main window replaced by a probe.
struct Start {
    // What the probe saw while it stood in for the main window. The defaults mark a start that
    // never reached it: ran stays false and map_type stays -1, which is not the default map type
    // 2.
    struct Seen {
        bool ran = false;
        QString folder, file, language;
        int map_type = -1;
        std::string settings;
    };

    // The folder, the shell's calls, seen and launched last as long as the Start, not a single
    // Run, so a second Run on the same object finds the files and records of the first.
    TempDir dir;
    RecordingShell shell;
    Seen seen;
    std::vector<QString> launched;
    bool launch_result = true;
    bool restart = false;

    // The callbacks capture this, so the Start has to outlive the app built from the result.
    // Desktop files go to a share folder inside the temporary directory, which keeps registration
    // tests away from the user's own desktop.
    COrvexApp::Environment Environment(const std::filesystem::path& exe) {
        COrvexApp::Environment env;
        env.executable_path = QPath(exe);
        env.data_home = QPath(dir / "share");
        env.run_main_window = [this](AppContext& ctx, const CommandLine& line) {
            const QString& file = line.file;
            seen.ran = true;
            seen.folder = ctx.ProgramFolder();
            seen.file = file;
            seen.language = ctx.LanguageName();
            seen.map_type = ctx.MapType();
            // Read here, while the window would be open, so a test sees the settings file as the
            // main window finds it and not as it is after exit.
            seen.settings = ReadFile(ctx.SettingsPath().toStdString());
            if (restart) ctx.RequestRestart();
        };
        env.start_detached = [this](const QString& program) {
            launched.push_back(program);
            return launch_result;
        };
        return env;
    }

    // InitInstance is expected to return false for each start, including one that ran the probe,
    // so the outcome of a start is read from ExitInstance: 0 on success, 1 when a registration is
    // refused.
    int Run(const QStringList& args, const std::filesystem::path& exe) {
        COrvexApp app(shell, Environment(exe));
        EXPECT_FALSE(app.InitInstance(args));
        return app.ExitInstance();
    }
    // The default program path lies directly in the temporary directory, which makes that
    // directory the program folder.
    int Run(const QStringList& args = {}) { return Run(args, dir / "Varrow"); }
};

}  // namespace

TEST(StartUp, CommandLineSwitches) {
    struct Case {
        QStringList args;
        bool automation, reg, unreg;
        QString file;
    };
    // A leading slash can begin a switch or an absolute path, so a switch must match as a whole
    // word: /Registered.kvr is a file although it starts with /Register. Letter case and the
    // prefix (/, - or --) make no difference, and the first of several files is taken.
    const std::vector<Case> cases = {
        {{}, false, false, false, ""},
        {{"/Register"}, false, true, false, ""},
        {{"-regserver"}, false, true, false, ""},
        {{"/UNREGISTER"}, false, false, true, ""},
        {{"--Unregserver"}, false, false, true, ""},
        {{"/Embedding", "/home/u/rec.kvr"}, true, false, false, "/home/u/rec.kvr"},
        {{"-Automation"}, true, false, false, ""},
        {{"/home/u/a.kvr", "/home/u/b.kvr"}, false, false, false, "/home/u/a.kvr"},
        {{"/Registered.kvr"}, false, false, false, "/Registered.kvr"},
    };
    for (const auto& c : cases) {
        CommandLine line = ParseCommandLine(c.args);
        QString what = c.args.join(' ');
        EXPECT_EQ(line.automation, c.automation) << what.toStdString();
        EXPECT_EQ(line.do_register, c.reg) << what.toStdString();
        EXPECT_EQ(line.do_unregister, c.unreg) << what.toStdString();
        EXPECT_EQ(line.file, c.file) << what.toStdString();
    }
}

TEST(StartUp, FirstStartInAnEmptyFolder) {
    Start s;
    EXPECT_EQ(s.Run({"/home/u/rec.kvr"}), 0);
    ASSERT_TRUE(s.seen.ran);
    EXPECT_EQ(s.seen.folder, QPath(s.dir.path()) + "/");
    EXPECT_EQ(s.seen.file, "/home/u/rec.kvr");
    EXPECT_EQ(s.seen.language, "English");
    // The map type is the default of the settings table. It is not written: the new file holds
    // just the language line, 11 bytes for the section and 18 for the key, 29 with both line ends.
    EXPECT_EQ(s.seen.map_type, 2);
    EXPECT_EQ(s.seen.settings, "[Setting]\r\nLanguage=English\r\n");
    EXPECT_EQ(s.seen.settings.size(), 29u);
    EXPECT_TRUE(std::filesystem::exists(s.dir / "Language" / "language_eng.ini"));
    EXPECT_TRUE(std::filesystem::exists(s.dir / "Language" / "language_ch.ini"));
    EXPECT_TRUE(s.shell.Calls().empty());
    EXPECT_TRUE(s.launched.empty());
    // An ordinary start registers nothing with the desktop.
    EXPECT_FALSE(std::filesystem::exists(s.dir / "share"));
}

TEST(StartUp, ExistingSettingsAreKeptAndMapTypeRead) {
    Start s;
    WriteFile(s.dir / "setting.ini", "[Lumenfield]\nMapType=3\n");
    s.Run();
    EXPECT_EQ(s.seen.map_type, 3);
    // The missing language is added as a new section at the end. The text already there stays as
    // it was, and the added lines use its bare line feeds instead of the CR LF of a newly created
    // file.
    EXPECT_EQ(s.seen.settings, "[Lumenfield]\nMapType=3\n[Setting]\nLanguage=English\n");
}

TEST(StartUp, NothingWritableShowsThePermissionMessageOnceAndStillOpens) {
    Start s;
    WriteFile(s.dir / "plain", "x");
    // The program folder and the user's configuration folder both lie below a regular file, so
    // neither can be created. The start still has to reach the window with default values and exit
    // with 0.
    qputenv("XDG_CONFIG_HOME", QPath(s.dir / "plain" / "cfg").toUtf8());
    EXPECT_EQ(s.Run({}, s.dir / "plain" / "bin" / "Varrow"), 0);
    // The variable belongs to the whole process, so it is removed before later tests resolve a
    // folder.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(s.seen.ran);
    EXPECT_EQ(s.seen.map_type, 2);
    EXPECT_EQ(s.seen.language, "English");
    EXPECT_EQ(s.shell.Messages(), std::vector<QString>{kNoPermissionMessage});
}

TEST(StartUp, RegisterAndUnregisterTouchOnlyTheDesktopFiles) {
    Start s;
    // Built on the same share folder as the environment, so its paths name the files that the app
    // writes and removes.
    DesktopIntegration desktop(QPath(s.dir / "share"));
    EXPECT_EQ(s.Run({"/Register"}, s.dir / "my apps" / "Varrow"), 0);
    EXPECT_FALSE(s.seen.ran);
    EXPECT_FALSE(std::filesystem::exists(s.dir / "setting.ini"));
    QByteArray entry =
        QByteArray::fromStdString(ReadFile(desktop.DesktopEntryPath().toStdString()));
    // The folder name contains a space, so the program has to be quoted; %f stays outside the
    // quotes as an argument of its own.
    EXPECT_TRUE(
        entry.contains("Exec=\"" + QPath(s.dir / "my apps" / "Varrow").toUtf8() + "\" %f\n"));
    EXPECT_TRUE(entry.contains("MimeType=application/x-varrow-kvr;\n"));
    std::string mime = ReadFile(desktop.MimePackagePath().toStdString());
    EXPECT_NE(mime.find("<glob pattern=\"*.kvr\"/>"), std::string::npos);

    // This run uses a different program path from the one registered, yet the entry is still
    // removed: the files are found by the data folder, not by the program.
    EXPECT_EQ(s.Run({"/Unregserver"}), 0);
    EXPECT_FALSE(s.seen.ran);
    EXPECT_FALSE(QFile::exists(desktop.DesktopEntryPath()));
    EXPECT_FALSE(QFile::exists(desktop.MimePackagePath()));

    // Automation switches start normally.
    s.Run({"/Embedding"});
    EXPECT_TRUE(s.seen.ran);
}

namespace {

// The program of a desktop entry's Exec line read back as a launcher
// reads it: the escapes of string values first
// (\s \n \t \r \\), then the quoting of the first argument, then "%%".
QString ExecProgram(const QByteArray& entry) {
    // The search includes the line break before Exec, so the key matches only at the start of a
    // line; the 6 added below is the length of that search text.
    const qsizetype at = entry.indexOf("\nExec=");
    if (at < 0) return {};
    const QByteArray line = entry.mid(at + 6, entry.indexOf('\n', at + 6) - at - 6);
    QByteArray value;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            value += line[i];
            continue;
        }
        const char e = line[++i];
        // A character after the backslash that is not one of the four letters stands for itself,
        // so a doubled backslash becomes a single one.
        value += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
    }
    EXPECT_TRUE(value.startsWith('"')) << value.toStdString();
    QByteArray program;
    qsizetype i = 1;
    // Second pass, over the already unescaped value. It starts behind the opening quote and ends
    // at the first quote without a backslash before it. A backslash in the path is thus four in
    // the file, two after the first pass and one here.
    for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\') ++i;
        program += value[i];
    }
    EXPECT_EQ(value.mid(i), "\" %f") << value.toStdString();
    // Percent signs come last: a folder named 100% is written as 100%% and only now becomes a
    // single sign again.
    return QString::fromUtf8(program).replace("%%", "%");
}

}  // namespace

// /Register writes a desktop entry whose Exec line runs exactly the program,
// whatever its path holds; a path that no desktop entry can hold (a line
// break) is refused with a message and writes nothing.
TEST(StartUp, RegisterQuotesTheProgramPathOrRefusesIt) {
    // Apart from the first, each name holds something that the quoting, the string escapes, the
    // percent codes or the UTF-8 conversion could damage.
    const std::string names[] = {"plain",       "with space", "quote\"s", "back\\slash",
                                 "dollar$HOME", "tick`x`",    "100%",     "\xe5\x8c\x97 name"};
    for (const std::string& name : names) {
        Start s;
        DesktopIntegration desktop(QPath(s.dir / "share"));
        const auto exe = s.dir / name / "Varrow";
        EXPECT_EQ(s.Run({"/Register"}, exe), 0) << name;
        const QByteArray entry =
            QByteArray::fromStdString(ReadFile(desktop.DesktopEntryPath().toStdString()));
        EXPECT_EQ(ExecProgram(entry), QPath(exe)) << name << "\n" << entry.toStdString();
        // The entry has exactly eight lines whatever the path is, so no name can add one.
        EXPECT_EQ(entry.count('\n'), 8) << entry.toStdString();
    }
    // With the first name written unescaped, the entry would gain a second Exec line. Tabs and
    // carriage returns are refused in the same way, and with the same error text.
    for (const std::string name : {"line\nExec=/bin/evil", "tab\there", "cr\rhere"}) {
        Start s;
        DesktopIntegration desktop(QPath(s.dir / "share"));
        EXPECT_EQ(s.Run({"/Register"}, s.dir / name / "Varrow"), 1) << name;
        EXPECT_FALSE(QFile::exists(desktop.DesktopEntryPath())) << name;
        QString error;
        // Called directly because the app reports only the exit code and a message, while Install
        // hands back the error text.
        EXPECT_FALSE(desktop.Install(QPath(s.dir / name / "Varrow"), &error));
        EXPECT_TRUE(error.contains("line break")) << error.toStdString();
    }
}

TEST(StartUp, RestartLaunchesOneCopyOrSaysItFailed) {
    Start s;
    s.Run();
    EXPECT_TRUE(s.launched.empty());

    s.restart = true;
    s.Run();
    // The earlier run without a request launched nothing, so the list holds exactly the one copy
    // started by this run.
    EXPECT_EQ(s.launched, std::vector<QString>{QPath(s.dir / "Varrow")});
    EXPECT_TRUE(s.shell.Calls().empty());

    s.launch_result = false;
    s.Run();
    auto calls = s.shell.Calls();
    // The successful restart recorded no shell call, so the single call here is the failure
    // message.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, kRestartFailedMessage);
    EXPECT_EQ(calls[0].caption, kRestartFailedCaption);
}

TEST(StartUp, RestartStartsTheRealProgramDetached) {
    TempDir dir;
    const auto exe = dir / "Varrow";
    const auto marker = dir / "started";
    // The script appends to the marker, so a second launch would leave a second line and fail the
    // comparison below.
    WriteFile(exe, "#!/bin/sh\necho started >> '" + marker.string() + "'\n");
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    RecordingShell shell;
    COrvexApp::Environment env;
    env.executable_path = QPath(exe);
    // start_detached is left unset here, so the app's own launcher runs instead of a recording
    // callback.
    env.run_main_window = [](AppContext& ctx, const CommandLine&) { ctx.RequestRestart(); };
    COrvexApp app(shell, env);
    app.InitInstance({});
    app.ExitInstance();
    // The launched program runs on its own, so the test polls for up to 200 x 10 ms, or 2 seconds.
    // The extra 50 ms after that let the line reach the file and give a second copy time to show.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(marker), "started\n");

    env.executable_path = QPath(dir / "missing" / "Varrow");
    COrvexApp broken(shell, env);
    broken.InitInstance({});
    broken.ExitInstance();
    EXPECT_EQ(shell.Messages().back(), kRestartFailedMessage);
}

TEST(StartUp, DefaultSettingsFileIsExactAndNeverReplaced) {
    TempDir dir;
    ASSERT_TRUE(CreateDefaultSettings(QPath(dir / "setting.ini")));
    EXPECT_EQ(ReadFile(dir / "setting.ini"), std::string(kDefaultSettingsFile));
    WriteFile(dir / "setting.ini", "[Mine]\n");
    // An existing file counts as success and keeps its text; false is returned when the file
    // cannot be created, as below a regular file.
    ASSERT_TRUE(CreateDefaultSettings(QPath(dir / "setting.ini")));
    EXPECT_EQ(ReadFile(dir / "setting.ini"), "[Mine]\n");
    WriteFile(dir / "plain", "x");
    EXPECT_FALSE(CreateDefaultSettings(QPath(dir / "plain" / "setting.ini")));
}

TEST(StartUp, BrowserFlags) {
    QByteArray user = BrowserFlags(false, " --foo  --disable-sync ");
    // The user's flags come first with their extra spaces removed, and --disable-sync is not
    // repeated.
    EXPECT_TRUE(user.startsWith("--foo --disable-sync "));
    EXPECT_EQ(user.count("--disable-sync"), 1);
    EXPECT_TRUE(user.contains("--disable-background-networking"));
    EXPECT_FALSE(user.contains("--no-sandbox"));
    EXPECT_TRUE(BrowserFlags(true, "").contains("--no-sandbox"));
}

// Questions about the program are answered on the terminal, without a window
// (no display is needed) and without starting anything.
TEST(StartUp, HelpVersionAndUnknownSwitchesNeedNoWindow) {
    const std::string program = (testsupport::BuildDir() / "varrow").string();
    const struct {
        std::string args;
        int status;
        std::string out_starts;
    } cases[] = {{"--help", 0, "Usage: varrow"},
                 {"-h", 0, "Usage: varrow"},
                 {"--version", 0, "varrow " VARROW_VERSION "\n"},
                 {"--no-such-switch", 2, ""}};
    for (const auto& c : cases) {
        std::string out;
        // DISPLAY is removed so that an attempt to open an X11 window would fail. Standard error
        // is dropped, leaving only what a caller would read from standard output.
        const int status = testsupport::RunCommand(
            "env -u DISPLAY -u QT_QPA_PLATFORM '" + program + "' " + c.args + " 2>/dev/null", &out);
        EXPECT_EQ(status, c.status) << c.args;
        EXPECT_EQ(out.substr(0, c.out_starts.size()), c.out_starts) << c.args;
    }
    std::string err;
    // The order of the redirections matters: standard error first takes over the captured output,
    // then standard output is discarded. Swapped, both would be lost.
    testsupport::RunCommand("'" + program + "' --no-such-switch 2>&1 >/dev/null", &err);
    EXPECT_NE(err.find("--no-such-switch"), std::string::npos) << err;
}

TEST(StartUp, CommandLineNamesPathsAndSwitches) {
    const struct {
        QStringList args;
        QStringList paths;
        bool help, version, verbose;
        QString unknown;
    } cases[] = {
        {{"/data/day", "--verbose"}, {"/data/day"}, false, false, true, ""},
        {{"a.mp4", "b.mp4", "/c.avi"}, {"a.mp4", "b.mp4", "/c.avi"}, false, false, false, ""},
        {{"--help", "x"}, {"x"}, true, false, false, ""},
        {{"/?"}, {}, true, false, false, ""},
        {{"-Version"}, {}, false, true, false, ""},
        {{"--frobnicate", "x"}, {"x"}, false, false, false, "--frobnicate"},
        {{"--", "--help"}, {"--help"}, false, false, false, ""},  // after "--" every word is a path
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(line.paths, c.paths) << what;
        // value(0) gives an empty string for an empty list, so file must be empty when no path was
        // named. An unknown switch does not stop parsing: the x after --frobnicate is still
        // collected.
        EXPECT_EQ(line.file, c.paths.value(0)) << what;
        EXPECT_EQ(line.help, c.help) << what;
        EXPECT_EQ(line.version, c.version) << what;
        EXPECT_EQ(line.verbose, c.verbose) << what;
        EXPECT_EQ(line.unknown, c.unknown) << what;
    }
}
