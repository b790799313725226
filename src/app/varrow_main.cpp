/*
 * Starts the program: it reads the command line, answers help, version and bad-option calls before
 * any Qt application object exists, and otherwise hands a shell and the arguments to COrvexApp.
 * The libav allocation limit is set first, ahead of every path. Registration runs on a
 * QCoreApplication with a console shell, the window on a QApplication with a QtShell. Both end in
 * Run, whose result is the exit code.
 */
#include <cstdio>

#include <QApplication>
#include <QLoggingCategory>

extern "C" {
#include <libavutil/log.h>
}

#include "app/COrvexApp.h"
#include "container/LibavLimits.h"
#include "map/widgets/MapTileSchemeHandler.h"
#include "platform/BrowserEnvironment.h"
#include "platform/widgets/QtShell.h"
#include "ui/COrvexDlg.h"

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

int Run(Shell& shell, const QStringList& args) {
    COrvexApp::Environment environment;
    environment.executable_path = QCoreApplication::applicationFilePath();
    // With no path the dialog gets an empty start file; two or more paths are opened once it is
    // built.
    environment.run_main_window = [](AppContext& context, const CommandLine& line) {
        // One path is the designed start argument; several are a list of files.
        COrvexDlg dialog(context, line.paths.size() == 1 ? line.file : QString());
        if (line.paths.size() > 1) dialog.OpenFiles(line.paths);
        dialog.Run();
    };
    COrvexApp orvex(shell, environment);
    orvex.InitInstance(args);
    return orvex.ExitInstance();
}

}  // namespace

int main(int argc, char** argv) {
    LimitLibavAllocations();
    const QStringList args = Arguments(argc, argv);
    const CommandLine line = ParseCommandLine(args);
    if (line.AnswersOnly()) {
        // An unknown option wins over help and version, is reported on stderr and ends with exit
        // code 2.
        if (!line.unknown.isEmpty()) {
            std::fprintf(stderr, "varrow: unknown option %s (varrow --help lists them)\n",
                         qPrintable(line.unknown));
            return 2;
        }
        std::fputs(qPrintable(line.help ? UsageText() : VersionText()), stdout);
        return 0;
    }
    if (!line.verbose) {
        // The libraries' diagnostics say nothing a user acts on; --verbose shows them.
        av_log_set_level(AV_LOG_FATAL);
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    }
    if (line.RegistrationOnly()) {
        // Registering needs no display.
        QCoreApplication app(argc, argv);
        ConsoleShell shell;
        return Run(shell, args);
    }
    PrepareBrowserEnvironment();  // the browser reads its flags when Qt starts
    // Qt WebEngine needs custom URL schemes registered before the application object is created.
    MapTileSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Varrow");
    QApplication::setApplicationVersion(VARROW_VERSION);
    QtShell shell;
    return Run(shell, args);
}
