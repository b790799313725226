/*
 * Picks the program's folder by actually creating a file, first beside the executable and then in
 * the user's configuration folder, and falls back to the first when both attempts fail.
 */
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QTemporaryFile>

QString WithTrailingSlash(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

QString UserConfigFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return WithTrailingSlash(QDir::cleanPath(base)) + "varrow/";
}

bool CanCreateFilesIn(const QString& folder) {
    if (!QDir(folder).exists()) return false;
    // The temporary file is removed when the probe goes out of scope, so a successful test leaves
    // nothing behind.
    QTemporaryFile probe(WithTrailingSlash(folder) + ".varrow-probe-XXXXXX");
    return probe.open();
}

QString ResolveProgramFolder(const QString& executable_folder) {
    QString own = WithTrailingSlash(QDir::cleanPath(executable_folder));
    if (CanCreateFilesIn(own)) return own;
    QString user = UserConfigFolder();
    if (QDir().mkpath(user) && CanCreateFilesIn(user)) return user;
    return own;  // nothing is writable; start-up reports it and runs on defaults
}
