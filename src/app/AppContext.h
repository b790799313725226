#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include <QString>

#include "app/Language.h"
#include "app/Settings.h"
#include "platform/Shell.h"

class ShowModeConsumer;

// The program-wide values set at start-up and read everywhere afterwards:
// the program folder and the files in it, the language in use, the drawing
// mode, the map type, the mirror flags, the restart request and the message
// targets of the main window and its panels. Created once by the application
// and passed on; tests make their own over a temporary folder.
class AppContext {
  public:
    // The folder gets a trailing '/' when it has none.
    explicit AppContext(const QString& program_folder);
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const QString& ProgramFolder() const { return program_folder_; }
    QString SettingsPath() const { return program_folder_ + "setting.ini"; }
    QString TempIniPath() const { return program_folder_ + "temp.ini"; }
    QString LanguageFolder() const { return program_folder_ + "Language/"; }

    // "setting.ini" and "temp.ini".
    const Settings& GetSettings() const { return settings_; }
    const Settings& TempSettings() const { return temp_settings_; }

    // Message boxes and dialogs; a ConsoleShell until the program installs
    // its own. The shell must outlive the context's use of it.
    Shell& GetShell() const;
    void SetShell(Shell* shell);

    // Shows the message that the program folder cannot hold files, once per
    // run however many files fail.
    void ReportNoPermission();

    // The language tables of the language in use.
    Language& GetLanguage() { return language_; }
    const Language& GetLanguage() const { return language_; }

    // The language file in use and its name, as LoadLanguage sets them.
    QString LanguageFile() const;
    QString LanguageName() const;
    void SetLanguage(const QString& file, const QString& name);

    // MapType as read at start-up.
    int MapType() const { return map_type_.load(); }
    void SetMapType(int type) { map_type_.store(type); }

    // The drawing mode; SetShowMode hands it to the consumer when one is set.
    int ShowMode() const { return show_mode_.load(); }
    void SetShowMode(int mode);
    void SetShowModeConsumer(ShowModeConsumer* consumer);

    // Set by the settings dialog when a change needs a restart; never cleared.
    bool RestartRequested() const { return restart_.load(); }
    void RequestRestart() { restart_.store(true); }

    // Mirror flags of channels 1 to 8 (index 0 to 7), read by the video
    // presentation for every frame; any other index is never mirrored.
    int Mirror(int index) const;
    void SetMirror(int index, int value);
    // Reads MirrorCh1..8, each with the flag's current value as default.
    void LoadMirrorFlags();

  private:
    const QString program_folder_;
    const Settings settings_;
    const Settings temp_settings_;
    mutable ConsoleShell console_shell_;
    Language language_{*this};

    mutable std::mutex mutex_;  // guards the members up to the atomics
    QString language_file_;
    QString language_name_;
    ShowModeConsumer* show_mode_consumer_ = nullptr;
    Shell* shell_;

    std::atomic<int> map_type_{0};
    std::atomic<int> show_mode_{kShowDirectDraw};
    std::atomic<bool> restart_{false};
    std::atomic<bool> no_permission_reported_{false};
    std::array<std::atomic<int>, kMirrorChannels> mirror_{};
};
