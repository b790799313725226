#pragma once

#include <optional>
#include <vector>

#include <QString>

class AppContext;

// Message shown when a file cannot be created in the program folder.
inline constexpr char kNoPermissionMessage[] =
    "The installation directory does not have permission to create files. Please reinstall and "
    "change the installation directory";
// GetText's answer for a key the language file does not hold.
inline constexpr char kTextNotFound[] = "Not found";
// The language menu holds at most this many items.
inline constexpr int kMaxLanguageMenuItems = 100;
inline constexpr int kLanguageTextSize = 1000;  // reader buffer of a text, terminator included

// The interface texts: language files "Language/*.ini" in the program
// folder, each with its name under [Setting] Language= and its texts under
// [String]. Keys are IDS_ names, "IDD<dialog>_Title" and
// "IDD<dialog>_<control>"; a backslash followed by n in a text is a line
// break. Texts are read from the file at every lookup.
class Language {
  public:
    explicit Language(AppContext& context) : context_(context) {}
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    // Makes the first language file whose name equals `name` exactly the
    // current one; an empty name means the name stored in "setting.ini".
    // When none matches, writes the built-in English and Chinese files and
    // uses English (a folder that cannot take them is reported once). Stores
    // the chosen name in "setting.ini".
    void LoadLanguage(const QString& name = {});

    // The text of the key in the current file, or "Not found".
    QString GetText(const QString& key) const;
    // The name of the current language file.
    QString GetLanguageName() const;

    // Title and control texts of a dialog; empty when missing or empty, which
    // leaves the designed text.
    QString DialogTitle(int dialog) const;
    QString ControlText(int dialog, int control) const;

    struct File {
        QString path;
        QString name;  // its [Setting] Language, cut to `name_size` - 1 characters
    };
    // The language files in the order they are searched.
    std::vector<File> Files(int name_size = kLanguageTextSize) const;

  private:
    std::optional<QString> Lookup(const QString& section, const QString& key) const;
    void WriteBuiltInFiles() const;

    AppContext& context_;
};

// Messages built in for five language names (others get the English ones).
QString ClipSavingFailedCaption(const QString& language_name);
QString InvalidChannelMessage(const QString& language_name, const QString& channel);

// Files of the built-in tables and their full text.
inline constexpr char kEnglishFileName[] = "language_eng.ini";
inline constexpr char kChineseFileName[] = "language_ch.ini";
QByteArray BuiltInEnglishFile();
QByteArray BuiltInChineseFile();
// The built-in text of `key` for the built-in file named `file_name`.
std::optional<QString> BuiltInText(const QString& file_name, const QString& key);
