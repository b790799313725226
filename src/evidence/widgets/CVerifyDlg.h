#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "evidence/VerifyJob.h"

class Language;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// Checks a backup or export folder against its SHA256SUMS on the verify
// job's thread: a progress bar while it hashes, then one row per listed file
// with its outcome, and a line saying whether every file matches. Cancel
// stops the check; Close (or Esc) closes the dialog once it has ended.
class CVerifyDlg : public QDialog {
    Q_OBJECT
  public:
    // A folder holding SHA256SUMS, or the list itself.
    CVerifyDlg(std::string target, const Language* language, QWidget* parent = nullptr);
    ~CVerifyDlg() override;

    const VerifyJob& Job() const { return job_; }
    QLabel* ResultLine() const { return result_; }
    QTableWidget* Table() const { return table_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* CloseButton() const { return close_; }
    QProgressBar* Progress() const { return progress_; }

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Refresh();
    void ShowResult();
    QString StatusText(VerifyStatus status) const;

    std::string target_;
    const Language* language_;
    VerifyJob job_;
    bool started_ = false;
    bool shown_result_ = false;
    QLabel* list_ = nullptr;
    QLabel* result_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The folder whose SHA256SUMS covers `file`: the nearest one at or above the
// file's folder, not above `root` (when given); "" when there is none.
std::string SumsFolderFor(const std::string& file, const std::string& root);
