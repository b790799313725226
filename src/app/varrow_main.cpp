#include <QApplication>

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
    environment.run_main_window = [](AppContext& context, const QString& file) {
        COrvexDlg dialog(context, file);
        dialog.exec();
    };
    COrvexApp orvex(shell, environment);
    orvex.InitInstance(args);
    return orvex.ExitInstance();
}

}  // namespace

int main(int argc, char** argv) {
    LimitLibavAllocations();
    const QStringList args = Arguments(argc, argv);
    if (ParseCommandLine(args).RegistrationOnly()) {
        // Registering needs no display.
        QCoreApplication app(argc, argv);
        ConsoleShell shell;
        return Run(shell, args);
    }
    PrepareBrowserEnvironment();  // the browser reads its flags when Qt starts
    MapTileSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Varrow");
    QApplication::setApplicationVersion(VARROW_VERSION);
    QtShell shell;
    return Run(shell, args);
}
