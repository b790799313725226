/*
 * Builds the child panel that shows a clip export's percentage and relays the Cancel button's
 * click as CancelRequested; the panel starts hidden and leaves the showing to its owner.
 */
#include "ui/CProgressBar.h"

#include <algorithm>

#include <QProgressBar>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>

#include "ui/ExportTexts.h"

CProgressBar::CProgressBar(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), cancel_(new QPushButton(ExportEnglishText(export_text::kCancel), this)) {
    setObjectName("ExportProgress");
    cancel_->setObjectName("ExportCancel");
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(bar_, 1);
    layout->addWidget(cancel_);
    bar_->setRange(0, 100);
    connect(cancel_, &QPushButton::clicked, this, &CProgressBar::CancelRequested);
    setAutoFillBackground(true);
    setGeometry(kLeft, kTop, 400, 48);
    // Hidden explicitly, so that showing the main window does not bring the panel up with it.
    hide();
}

void CProgressBar::ApplyTexts(const Language& language) {
    // The shortcut is kept: setText would replace it with the text's mnemonic.
    const QKeySequence shortcut = cancel_->shortcut();
    cancel_->setText(ExportText(language, export_text::kCancel));
    cancel_->setShortcut(shortcut);
}

void CProgressBar::SetPercent(int percent) {
    // QProgressBar ignores a value outside its range, so 130 unclamped would leave the old figure
    // standing; clamped it shows 100.
    bar_->setValue(std::clamp(percent, 0, 100));
}

int CProgressBar::Percent() const {
    return bar_->value();
}
