/*
 * Writes and removes two small files below one data folder: a desktop entry that starts the
 * program with a file, and a MIME package that ties a file pattern to a type. Both name the same
 * type, which is how the desktop gets from a recording to the program. Install checks the path,
 * writes both files and then refreshes the desktop's caches; Uninstall deletes the files and
 * refreshes them too. The object holds just the folder, so neither call depends on the other
 * having run.
 */
#include "platform/DesktopIntegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString DefaultDataHome() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, as the XDG base directory specification asks.
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + "/.local/share";
    return QDir::cleanPath(home);
}

// Whether a desktop entry can hold the text in a value: no control
// characters (a value is one line), and nothing lost in decoding the path.
bool ExpressibleInEntry(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::ReplacementCharacter)
            return false;
    return true;
}

// An argument of the Exec key as desktop entries are written:
// in double quotes, with '"', '`', '$' and '\' escaped by a backslash; then
// the escapes of string values, applied before that quoting when the entry
// is read, double every backslash; a literal '%' is "%%".
QString ExecQuoted(const QString& arg) {
    // The steps must keep this order: a backslash added in the loop has to be doubled as well. A
    // folder a$b becomes a\$b, then a\\$b; 50% becomes 50%%.
    QString quoted;
    for (const QChar c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted.replace("\\", "\\\\");
    quoted.replace("%", "%%");
    return '"' + quoted + '"';
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

void RunIfInstalled(const QString& program, const QStringList& args) {
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return;
    QProcess process;
    process.start(path, args);
    // Waits at most ten seconds; the outcome is not reported, so a failing tool does not fail the
    // install.
    process.waitForFinished(10000);
}

}  // namespace

DesktopIntegration::DesktopIntegration(QString data_home)
    : data_home_(data_home.isEmpty() ? DefaultDataHome() : QDir::cleanPath(data_home)) {}

QString DesktopIntegration::DesktopEntryPath() const {
    return data_home_ + "/applications/varrow.desktop";
}

QString DesktopIntegration::MimePackagePath() const {
    return data_home_ + "/mime/packages/varrow-kvr.xml";
}

bool DesktopIntegration::Install(const QString& executable, QString* error) const {
    const QString program = QFileInfo(executable).absoluteFilePath();
    if (!ExpressibleInEntry(program)) {
        if (error)
            *error =
                "the program's path holds a line break or another control character, which "
                "a desktop entry cannot hold: " +
                program.toUtf8().toPercentEncoding("/ ");
        return false;
    }
    // Both values go in through one arg call, so text in the path is not taken for a place marker;
    // %f stays for the desktop to replace with the file.
    QString entry = QString(
                        "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Varrow\n"
                        "Comment=Play multi-channel vehicle recordings\n"
                        "Exec=%1 %f\n"
                        "Terminal=false\n"
                        "Categories=AudioVideo;Video;Player;\n"
                        "MimeType=%2;\n")
                        .arg(ExecQuoted(program), kMimeType);
    QString mime =
        QString(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"%1\">\n"
            "    <comment>Vehicle recorder recording</comment>\n"
            "    <glob pattern=\"*.kvr\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n")
            .arg(kMimeType);
    bool ok = WriteFile(DesktopEntryPath(), entry.toUtf8()) &&
              WriteFile(MimePackagePath(), mime.toUtf8());
    if (ok) RefreshCaches();
    if (!ok && error) *error = "cannot write " + DesktopEntryPath();
    return ok;
}

bool DesktopIntegration::Uninstall() const {
    bool ok = true;
    // Goes on to the second file even when the first cannot be removed.
    for (const QString& path : {DesktopEntryPath(), MimePackagePath()})
        if (QFile::exists(path) && !QFile::remove(path)) ok = false;
    RefreshCaches();
    return ok;
}

void DesktopIntegration::RefreshCaches() const {
    if (QDir(data_home_ + "/mime/packages").exists())
        RunIfInstalled("update-mime-database", {data_home_ + "/mime"});
    if (QDir(data_home_ + "/applications").exists())
        RunIfInstalled("update-desktop-database", {data_home_ + "/applications"});
}
