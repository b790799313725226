#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

// The user manual in a window of its own: the manual page of the interface
// language (English where there is no translation), shipped in the
// program's resources. Links between its sections work; it stays open beside
// the player.
class CHelpDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CHelpDlg(QWidget* parent = nullptr);

    // Shows the manual for this interface language name ("English", "French",
    // "German", "Dutch", the Chinese table's own name...).
    void ShowManual(const QString& language_name);
    // Shows the manual of another language without raising the window.
    void SetLanguage(const QString& language_name);
    QTextBrowser* Browser() const { return browser_; }

    // The manual page's resource for a language name; the English one when
    // there is no translation.
    static QString ManualPage(const QString& language_name);

  private:
    QTextBrowser* browser_;
};
