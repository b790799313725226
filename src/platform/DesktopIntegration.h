#pragma once

#include <QString>

// The program's entry in the desktop's application menu and the ".kvr" MIME
// type that opens recordings with it, for the current user, under the XDG
// data folder. External cache tools (update-mime-database,
// update-desktop-database) run when installed; their absence is no failure.
class DesktopIntegration {
  public:
    // `data_home` empty means $XDG_DATA_HOME or ~/.local/share.
    explicit DesktopIntegration(QString data_home = {});

    // Writes the desktop entry (running `executable` with the file) and the
    // MIME type. False, with `error` saying why, when a file cannot be
    // written or the path cannot be written in a desktop entry (a line break
    // or another control character in it); nothing is written then.
    bool Install(const QString& executable, QString* error = nullptr) const;
    // Removes both; missing files are no failure.
    bool Uninstall() const;

    QString DesktopEntryPath() const;
    QString MimePackagePath() const;

    static constexpr char kMimeType[] = "application/x-varrow-kvr";

  private:
    void RefreshCaches() const;

    QString data_home_;
};
