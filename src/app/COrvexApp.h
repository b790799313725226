#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "app/AppContext.h"

class Shell;

// The switches of the command line. A switch is one of the names below after
// "/", "-" or "--", matched without regard to case; anything else is a folder
// or recording to open. An unknown name after "-" or "--" is an error (after
// "/" it is a path); "--" ends the switches.
struct CommandLine {
    bool automation = false;     // /Embedding or /Automation: accepted, nothing to do
    bool do_register = false;    // /Register or /Regserver
    bool do_unregister = false;  // /Unregister or /Unregserver
    bool help = false;           // --help, -h, -?, /?
    bool version = false;        // --version
    bool verbose = false;        // --verbose: the libraries' diagnostics on standard error
    QStringList paths;           // folders and recordings, in order
    QString file;                // the first of them, or ""
    QString unknown;             // the first unknown switch, or ""

    // The program only registers or unregisters itself and ends.
    bool RegistrationOnly() const { return !automation && (do_register || do_unregister); }
    // The program only answers on standard output (or error) and ends.
    bool AnswersOnly() const { return help || version || !unknown.isEmpty(); }
};
CommandLine ParseCommandLine(const QStringList& args);

// The text of --help and the line of --version.
QString UsageText();
QString VersionText();

// The default "setting.ini": exactly these 29 bytes.
inline constexpr char kDefaultSettingsFile[] = "[Setting]\r\nLanguage=English\r\n";
// Creates the default settings file when none exists. False when it cannot
// be created.
bool CreateDefaultSettings(const QString& path);

inline constexpr char kRestartFailedMessage[] =
    "CreateProcess failed. Please restart client by yourself";
inline constexpr char kRestartFailedCaption[] = "Restart";

// The application object: brings the program up (program folder, settings
// file, language, map type), runs the main window modally and, on the way
// out, starts a fresh copy when a restart was requested.
class COrvexApp {
  public:
    using MainWindowRunner = std::function<void(AppContext&, const CommandLine&)>;
    using Launcher = std::function<bool(const QString& program)>;

    struct Environment {
        QString executable_path;           // the running program
        QString data_home;                 // desktop entry root; empty: the XDG default
        MainWindowRunner run_main_window;  // runs the main window until it closes
        Launcher start_detached;           // empty: QProcess::startDetached
    };

    COrvexApp(Shell& shell, Environment environment);
    ~COrvexApp();

    // The start-up sequence. Returns false in every case: the program ends
    // when the main window closes.
    bool InitInstance(const QStringList& args);
    // Starts the new copy when a restart was requested; returns the exit code.
    int ExitInstance();

    // The program-wide values; null until the program folder is known.
    AppContext* Context() { return context_.get(); }

  private:
    bool HandleRegistration(const CommandLine& line);
    void PrepareProgramFolder();

    Shell& shell_;
    Environment environment_;
    std::unique_ptr<AppContext> context_;
    int exit_code_ = 0;
};
