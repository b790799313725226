#pragma once

#include <memory>

#include <QDialog>

class AppContext;
class QLabel;
class QtMessageTarget;

// The program's main window (dialog 102). For now: the recording given on
// the command line, the language menu, the settings button and the close
// button, which ends the program.
class COrvexDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 102;
    static constexpr int kCloseButton = 1010;
    static constexpr int kSettingButton = 1011;
    static constexpr int kLanguageButton = 1020;

    COrvexDlg(AppContext& context, const QString& file, QWidget* parent = nullptr);
    ~COrvexDlg() override;

  private:
    intptr_t OnMessage(uint32_t msg, intptr_t wparam, intptr_t lparam);
    void OpenSettings();
    void ApplyTexts();

    AppContext& context_;
    QLabel* file_label_;
    std::unique_ptr<QtMessageTarget> target_;
};
