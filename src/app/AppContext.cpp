/*
 * Keeps the program-wide state that several threads may touch. Strings and pointers are copied in
 * and out under one mutex, while the show mode, mirror flags and once-only report flag are atomics
 * that need no lock.
 */
#include "app/AppContext.h"

#include "app/ShowModeConsumer.h"
#include "platform/ProgramFolder.h"

// The folder must be initialised first, since both settings paths are built from it.
AppContext::AppContext(const QString& program_folder)
    : program_folder_(WithTrailingSlash(program_folder)),
      settings_(program_folder_ + "setting.ini"),
      temp_settings_(program_folder_ + "temp.ini"),
      shell_(&console_shell_) {}

Shell& AppContext::GetShell() const {
    std::lock_guard lock(mutex_);
    return *shell_;
}

void AppContext::SetShell(Shell* shell) {
    std::lock_guard lock(mutex_);
    // Null brings back the console shell, so GetShell always has an object to return.
    shell_ = shell ? shell : &console_shell_;
}

void AppContext::ReportNoPermission() {
    // The exchange lets just one caller through, even when several threads fail together.
    if (no_permission_reported_.exchange(true)) return;
    GetShell().MessageBox(kNoPermissionMessage, {}, MessageButtons::kOk, MessageIcon::kError);
}

QString AppContext::LanguageFile() const {
    std::lock_guard lock(mutex_);
    return language_file_;
}

QString AppContext::LanguageName() const {
    std::lock_guard lock(mutex_);
    return language_name_;
}

void AppContext::SetLanguage(const QString& file, const QString& name) {
    std::lock_guard lock(mutex_);
    language_file_ = file;
    language_name_ = name;
}

void AppContext::SetShowMode(int mode) {
    show_mode_.store(mode);
    ShowModeConsumer* consumer;
    {
        // The lock covers only the copy of the pointer, so the consumer can call back into this
        // context without deadlock.
        std::lock_guard lock(mutex_);
        consumer = show_mode_consumer_;
    }
    if (consumer) consumer->SetShowMode(mode);
}

void AppContext::SetShowModeConsumer(ShowModeConsumer* consumer) {
    std::lock_guard lock(mutex_);
    show_mode_consumer_ = consumer;
}

int AppContext::Mirror(int index) const {
    if (index < 0 || index >= kMirrorChannels) return 0;
    return mirror_[size_t(index)].load(std::memory_order_relaxed);
}

void AppContext::SetMirror(int index, int value) {
    if (index < 0 || index >= kMirrorChannels) return;
    mirror_[size_t(index)].store(value, std::memory_order_relaxed);
}

void AppContext::LoadMirrorFlags() {
    for (int i = 0; i < kMirrorChannels; ++i) {
        const IntSetting& s = setting::kMirrorCh[i];
        // The current flag is the default, so a missing key leaves it unchanged.
        SetMirror(i, settings_.GetInt(s.section, s.key, Mirror(i)));
    }
}
