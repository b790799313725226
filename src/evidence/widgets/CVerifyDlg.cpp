/*
 * Shows a checksum check in a dialog and finds the folder whose list covers a file. The first
 * showEvent starts the job; from then on a timer and the job's queued end call both lead to
 * Refresh, which moves the bar while the job runs and calls ShowResult once it has ended. Widgets
 * are touched on the dialog's thread alone, while the job's thread just posts a call. The flags
 * started_ and shown_result_ make the start and the filling of the table happen once.
 */
#include "evidence/widgets/CVerifyDlg.h"

#include <filesystem>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "evidence/EvidenceTexts.h"

namespace {

namespace fs = std::filesystem;

// How often the progress bar follows the bytes hashed.
constexpr int kRefreshIntervalMs = 100;
constexpr int kProgressSteps = 1000;
constexpr int kMinimumWidth = 560;
constexpr int kMinimumHeight = 360;
enum Column { kFileColumn, kStatusColumn, kColumns };

}  // namespace

// Climbs from the file's folder one parent at a time until a list is found. With root /rec and
// file /rec/day1/a.kvr it looks in /rec/day1, then in /rec, and gives up there. Without a root it
// goes on up to the file system's root.
std::string SumsFolderFor(const std::string& file, const std::string& root) {
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(file), ec).parent_path().lexically_normal();
    const fs::path top = root.empty() ? fs::path() : fs::absolute(root, ec).lexically_normal();
    for (;;) {
        if (fs::is_regular_file(folder / kSumsFileName, ec)) return folder.string();
        if (folder == top || !folder.has_relative_path() || folder.parent_path() == folder)
            return "";
        // Not above the scanned folder.
        if (!top.empty() && folder.lexically_relative(top).string().starts_with("..")) return "";
        folder = folder.parent_path();
    }
}

CVerifyDlg::CVerifyDlg(std::string target, const Language* language, QWidget* parent)
    : QDialog(parent), target_(std::move(target)), language_(language) {
    setWindowTitle(EvidenceText(language_, evidence_text::kVerifyTitle));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    list_ = new QLabel(QString::fromStdString(target_), this);
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_ = new QLabel(this);
    result_->setWordWrap(true);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, kProgressSteps);
    table_ = new QTableWidget(0, kColumns, this);
    table_->setHorizontalHeaderLabels({EvidenceText(language_, evidence_text::kFile),
                                       EvidenceText(language_, evidence_text::kResult)});
    table_->horizontalHeader()->setSectionResizeMode(kFileColumn, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cancel_ = new QPushButton(EvidenceText(language_, evidence_text::kCancel), this);
    close_ = new QPushButton(EvidenceText(language_, evidence_text::kClose), this);
    close_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(progress_);
    layout->addWidget(result_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshIntervalMs);
    connect(timer_, &QTimer::timeout, this, &CVerifyDlg::Refresh);
    // Cancel returns after the thread has ended, so this Refresh already shows the final result.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        job_.Cancel();
        Refresh();
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

// Ends the job while the dialog is still whole, since the job's callback refers back to it.
CVerifyDlg::~CVerifyDlg() {
    job_.Cancel();
}

void CVerifyDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog is shown again, and a second start would check
    // everything anew.
    if (started_) return;
    started_ = true;
    // The job's end reaches the dialog's thread as a queued call, if the dialog still exists.
    QPointer<CVerifyDlg> self(this);
    // The job clears its running flag before it calls this, so the queued Refresh finds the job
    // ended.
    job_.Start(target_, [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->Refresh();
            },
            Qt::QueuedConnection);
    });
    // The timer starts before Refresh because a very short job may have ended already; ShowResult
    // then stops the timer, which would otherwise run on.
    timer_->start();
    Refresh();
}

QString CVerifyDlg::StatusText(VerifyStatus status) const {
    switch (status) {
        case VerifyStatus::kOk:
            return EvidenceText(language_, evidence_text::kStatusOk);
        case VerifyStatus::kChanged:
            return EvidenceText(language_, evidence_text::kStatusChanged);
        case VerifyStatus::kMissing:
            return EvidenceText(language_, evidence_text::kStatusMissing);
        case VerifyStatus::kUnreadable:
            return EvidenceText(language_, evidence_text::kStatusUnreadable);
        case VerifyStatus::kInvalid:
            break;
    }
    // Reached for kInvalid and for a value that has no case above.
    return EvidenceText(language_, evidence_text::kStatusInvalid);
}

void CVerifyDlg::Refresh() {
    const VerifyProgress& p = job_.Progress();
    const uint64_t total = p.bytes_total.load();
    // Multiplies before dividing to keep the fraction: 250 of 2000 bytes gives 125 of 1000 steps.
    // A total of 0, as before the sizes are known, shows an empty bar instead of dividing by zero.
    progress_->setValue(total ? static_cast<int>(p.bytes_done.load() * kProgressSteps / total) : 0);
    if (job_.Running()) {
        result_->setText(EvidenceText(language_, evidence_text::kVerifying)
                             .arg(p.files_done.load())
                             .arg(p.files_total.load()));
        return;
    }
    if (started_ && !shown_result_) ShowResult();
}

void CVerifyDlg::ShowResult() {
    // The running flag falls before the callback has returned, so the thread may still be
    // finishing. The join cannot deadlock, because the callback posts its call without waiting for
    // this thread.
    job_.Wait();
    shown_result_ = true;
    timer_->stop();
    cancel_->hide();
    close_->show();
    close_->setDefault(true);
    // The path stays empty when no list was found; the label then keeps the target it was given.
    if (!job_.ListPath().empty()) list_->setText(QString::fromStdString(job_.ListPath()));
    for (const VerifyItem& item : job_.Items()) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        QString status = StatusText(item.status);
        // The status text alone says enough for a missing file; other outcomes carry their cause
        // after a colon.
        if (!item.error.empty() && item.status != VerifyStatus::kMissing)
            status += ": " + QString::fromStdString(item.error);
        auto* name = new QTableWidgetItem(QString::fromStdString(item.name));
        auto* outcome = new QTableWidgetItem(status);
        if (item.status != VerifyStatus::kOk) {
            outcome->setForeground(Qt::red);
            name->setForeground(Qt::red);
        }
        table_->setItem(row, kFileColumn, name);
        table_->setItem(row, kStatusColumn, outcome);
    }
    table_->resizeColumnToContents(kStatusColumn);
    const VerifySummary summary = job_.Summary();
    // A failed job comes first, so its error text is shown even when the check was also cancelled.
    if (!job_.Succeeded()) {
        result_->setText(QString::fromStdString(job_.Error()));
    } else if (job_.Cancelled()) {
        result_->setText(EvidenceText(language_, evidence_text::kVerifyCancelled));
    } else if (summary.AllOk()) {
        result_->setText(EvidenceText(language_, evidence_text::kVerifyAllOk).arg(summary.files));
    } else {
        result_->setText(EvidenceText(language_, evidence_text::kVerifyNotOk)
                             .arg(summary.files - summary.ok)
                             .arg(summary.files));
    }
    // Fills the bar even when the byte total is 0, for which Refresh leaves it at 0. Other
    // outcomes leave it where it stopped.
    progress_->setValue(summary.AllOk() ? kProgressSteps : progress_->value());
}

void CVerifyDlg::reject() {
    // Esc and the close box while the check runs cancel it first.
    job_.Cancel();
    QDialog::reject();
}
