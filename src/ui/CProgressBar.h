#pragma once

#include <QWidget>

class Language;
class QProgressBar;
class QPushButton;

// The export progress panel (dialog 241): a percentage bar shown over the
// main window while a clip is written, with a Cancel button (Escape).
class CProgressBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 241;
    static constexpr int kLeft = 512;
    static constexpr int kTop = 400;

    explicit CProgressBar(QWidget* parent);
    void ApplyTexts(const Language& language);
    void SetPercent(int percent);
    int Percent() const;
    QPushButton* CancelButton() const { return cancel_; }

  signals:
    void CancelRequested();

  private:
    QProgressBar* bar_;
    QPushButton* cancel_;
};
