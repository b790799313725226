/*
 * Chooses the language file and answers every text lookup from it. LoadLanguage matches a name
 * against the files in the folder, writes the built-in ones if none fits, and records the choice
 * in the context and the settings. Lookup then reads that file each time, with the built-in table
 * behind it. The public getters differ mainly in the key they build and in what they return for a
 * missing text.
 */
#include "app/Language.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "app/AppContext.h"
#include "platform/Profile.h"

namespace {

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString WithLineBreaks(QString text) {
    return text.replace("\\n", "\n");
}

}  // namespace

std::vector<Language::File> Language::Files(int name_size) const {
    QDir dir(context_.LanguageFolder());
    // The order decides which file wins when two carry the same language name, because
    // LoadLanguage stops at the first.
    const QStringList names =
        dir.entryList({"*.ini"}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    std::vector<File> files;
    for (const QString& n : names) {
        QString path = dir.filePath(n);
        QString name = Profile(path).Read(kSectionSetting, "Language").value_or(QString());
        // With the default size of 1000, names are cut to 999 characters, the same limit as the
        // stored setting, so a long name still compares equal.
        files.push_back({path, name.left(std::max(0, name_size - 1))});
    }
    return files;
}

void Language::WriteBuiltInFiles() const {
    const QString folder = context_.LanguageFolder();
    QDir().mkpath(folder);
    const std::pair<const char*, QByteArray> files[] = {{kEnglishFileName, BuiltInEnglishFile()},
                                                        {kChineseFileName, BuiltInChineseFile()}};
    for (const auto& [name, bytes] : files)
        if (!WriteWhole(folder + name, bytes)) context_.ReportNoPermission();
}

void Language::LoadLanguage(const QString& requested) {
    const Settings& settings = context_.GetSettings();
    QString chosen = requested.isEmpty() ? settings.Get(setting::kLanguage) : requested;
    QString file;
    for (const File& f : Files())
        if (f.name == chosen) {
            file = f.path;
            break;
        }
    // Both files are replaced whole, and English becomes the stored choice even if another name
    // was requested.
    if (file.isEmpty()) {
        WriteBuiltInFiles();
        file = context_.LanguageFolder() + kEnglishFileName;
        chosen = "English";
    }
    context_.SetLanguage(file, chosen);
    settings.Set(setting::kLanguage, chosen);
}

std::optional<QString> Language::Lookup(const QString& section, const QString& key) const {
    QString file = context_.LanguageFile();
    // No file is set until LoadLanguage has run.
    if (file.isEmpty()) return std::nullopt;
    auto text = Profile(file).Read(section, key);
    // The built-in files are written once; a text added since comes from
    // the table (the file itself stays as the user may have edited it). A
    // built-in file that could not be written gives none, as designed.
    if (!text && section == "String") {
        const QFileInfo info(file);
        if (info.exists()) text = BuiltInText(info.fileName(), key);
    }
    if (!text) return std::nullopt;
    // The cut comes before the line breaks are converted, so each backslash-n pair counts as two
    // of the 999 characters.
    return WithLineBreaks(text->left(kLanguageTextSize - 1));
}

QString Language::GetText(const QString& key) const {
    return Lookup("String", key).value_or(kTextNotFound);
}

QString Language::GetLanguageName() const {
    return Lookup(kSectionSetting, "Language").value_or(kTextNotFound);
}

QString Language::DialogTitle(int dialog) const {
    return Lookup("String", QString("IDD%1_Title").arg(dialog)).value_or(QString());
}

QString Language::ControlText(int dialog, int control) const {
    // An empty result stands for a missing text, so "Not found" does not end up on a control.
    return Lookup("String", QString("IDD%1_%2").arg(dialog).arg(control)).value_or(QString());
}

QString ClipSavingFailedCaption(const QString& language) {
    if (language == "Chinese" || language == "中文") return "文件保存失败";
    if (language == "French") return "échec de l'enregistrement vidéo ";
    if (language == "German") return "Das Speichern des Videos ist fehlgeschlagen ";
    if (language == "Dutch") return " video opslaan is mislukt";
    return "video saving failed";
}

QString InvalidChannelMessage(const QString& language, const QString& channel) {
    // Names are compared exactly; "中文" is the one the built-in Chinese file carries.
    if (language == "Chinese" || language == "中文") return "通道 " + channel + "无效";
    if (language == "French") return "La chaîne " + channel + " sélectionnée n'est pas valide";
    if (language == "German") return "Der ausgewählte Kanal " + channel + " ist ungültig";
    if (language == "Dutch") return " Het geselecteerde kanaal " + channel + " is ongeldig";
    return "The selected channel " + channel + " is invalid";
}
