/*
 * Carries the program from its command line to its exit code. InitInstance parses the arguments
 * and deals with registration first, which ends the run before any settings or language file is
 * touched. Otherwise it creates the context, on which the language, the map type and the main
 * window depend, in that order. ExitInstance comes last: it reads the restart request from that
 * context and returns the exit code a failed registration may have set.
 */
#include "app/COrvexApp.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include "platform/DesktopIntegration.h"
#include "platform/ProgramFolder.h"
#include "platform/Shell.h"

namespace {

// "/name", "-name" or "--name" with the name in lower case; empty otherwise.
QString SwitchName(const QString& arg) {
    QString name = arg;
    // "--" is tested before "-", or "--help" would yield "-help". A lone "-" leaves an empty name
    // and so counts as a path.
    if (name.startsWith("--"))
        name = name.mid(2);
    else if (name.startsWith('/') || name.startsWith('-'))
        name = name.mid(1);
    else
        return {};
    return name.toLower();
}

// Copies language files that ship beside the executable into a program
// folder elsewhere (the user's configuration folder), without replacing any.
void SeedLanguageFiles(const QString& from_folder, const QString& to_folder) {
    if (QDir(from_folder).canonicalPath() == QDir(to_folder).canonicalPath()) return;
    QDir from(from_folder + "Language");
    // "Language" is appended directly, so both folder strings must end in a slash.
    if (!from.exists() || !QDir().mkpath(to_folder + "Language")) return;
    for (const QString& name : from.entryList({"*.ini"}, QDir::Files)) {
        QString target = to_folder + "Language/" + name;
        if (!QFile::exists(target)) QFile::copy(from.filePath(name), target);
    }
}

}  // namespace

// The order of the tests matters. "--" itself has an empty name and would become a path if it were
// not tested first. With "--verbose /data/rec -- -odd.avi", verbose is set, "/data/rec" matches no
// switch and becomes the first path, and "-odd.avi" is a path because switches have ended.
CommandLine ParseCommandLine(const QStringList& args) {
    CommandLine line;
    bool switches = true;
    for (const QString& arg : args) {
        const QString name = switches ? SwitchName(arg) : QString();
        if (switches && arg == "--")
            switches = false;
        else if (name == "embedding" || name == "automation")
            line.automation = true;
        else if (name == "register" || name == "regserver")
            line.do_register = true;
        else if (name == "unregister" || name == "unregserver")
            line.do_unregister = true;
        else if (name == "help" || name == "h" || name == "?")
            line.help = true;
        else if (name == "version")
            line.version = true;
        else if (name == "verbose")
            line.verbose = true;
        else if (!name.isEmpty() && arg.startsWith('-') && line.unknown.isEmpty())
            line.unknown = arg;
        else if (name.isEmpty() || arg.startsWith('/'))
            line.paths << arg;
    }
    if (!line.paths.isEmpty()) line.file = line.paths.front();
    return line;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: varrow [OPTION]... [FOLDER | FILE...]\n"
        "Plays the recordings of vehicle video recorders: up to twelve cameras in step,\n"
        "with their sound, map track and sensor readings.\n"
        "\n"
        "  FOLDER        open the folder and list the recordings in it and below it\n"
        "  FILE          list the folder two levels above the file (a recorder's disk)\n"
        "                and play the file with the other channels of its recording\n"
        "  FILE FILE...  list these files only and play the first\n"
        "\n"
        "  --help        show this text and exit\n"
        "  --version     show the version and exit\n"
        "  --verbose     print the video libraries' and the map browser's diagnostics\n"
        "  /Register     install the desktop entry and the .kvr file type, and exit\n"
        "  /Unregister   remove them, and exit\n"
        "\n"
        "Recordings: the recorder's KVR, AVI and FLV files, and any other video file\n"
        "(MP4, MOV, MKV, TS...) as a recording of one channel. The user manual opens\n"
        "from the Help button.\n");
}

QString VersionText() {
    return QStringLiteral("varrow " VARROW_VERSION "\n");
}

bool CreateDefaultSettings(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    // QSaveFile writes to a temporary file that replaces the target on commit, so a failed write
    // leaves no partial settings file.
    QSaveFile file(path);
    const QByteArray bytes(kDefaultSettingsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

COrvexApp::COrvexApp(Shell& shell, Environment environment)
    : shell_(shell), environment_(std::move(environment)) {
    // Filled in here so that ExitInstance can call it without a check; calling an empty
    // std::function throws.
    if (!environment_.start_detached)
        environment_.start_detached = [](const QString& program) {
            return QProcess::startDetached(program, {});
        };
}

COrvexApp::~COrvexApp() = default;

bool COrvexApp::HandleRegistration(const CommandLine& line) {
    // True means that the run is finished, even if the work failed; failure shows only in
    // exit_code_.
    if (!line.RegistrationOnly()) return false;
    DesktopIntegration desktop(environment_.data_home);
    // Unregistering wins when both switches are given.
    if (line.do_unregister) {
        if (!desktop.Uninstall()) {
            std::fprintf(stderr, "cannot remove %s\n", qPrintable(desktop.DesktopEntryPath()));
            exit_code_ = 1;
        }
        return true;
    }
    QString error;
    if (!desktop.Install(environment_.executable_path, &error)) {
        std::fprintf(stderr, "varrow: /Register: %s\n", qPrintable(error));
        exit_code_ = 1;
    }
    return true;
}

void COrvexApp::PrepareProgramFolder() {
    QString executable_folder =
        WithTrailingSlash(QFileInfo(environment_.executable_path).absolutePath());
    context_ = std::make_unique<AppContext>(ResolveProgramFolder(executable_folder));
    context_->SetShell(&shell_);
    // Shipped language files have to be in place before LoadLanguage searches the folder for the
    // stored name.
    SeedLanguageFiles(executable_folder, context_->ProgramFolder());
    if (!CreateDefaultSettings(context_->SettingsPath())) context_->ReportNoPermission();
}

bool COrvexApp::InitInstance(const QStringList& args) {
    CommandLine line = ParseCommandLine(args);
    if (HandleRegistration(line)) return false;
    PrepareProgramFolder();
    context_->GetLanguage().LoadLanguage();
    context_->SetMapType(context_->GetSettings().Get(setting::kMapType));
    if (environment_.run_main_window) environment_.run_main_window(*context_, line);
    std::fflush(stdout);
    std::fflush(stderr);
    return false;
}

int COrvexApp::ExitInstance() {
    // context_ is null after a registration run, so it is tested first. The launch is attempted
    // only if a restart was requested.
    if (context_ && context_->RestartRequested() &&
        !environment_.start_detached(environment_.executable_path))
        shell_.MessageBox(kRestartFailedMessage, kRestartFailedCaption);
    return exit_code_;
}
