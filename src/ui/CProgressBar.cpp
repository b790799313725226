#include "ui/CProgressBar.h"

#include <algorithm>

#include <QProgressBar>
#include <QVBoxLayout>

CProgressBar::CProgressBar(QWidget* parent) : QWidget(parent), bar_(new QProgressBar(this)) {
    setObjectName("ExportProgress");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(bar_);
    bar_->setRange(0, 100);
    setAutoFillBackground(true);
    setGeometry(kLeft, kTop, 320, 48);
    hide();
}

void CProgressBar::SetPercent(int percent) {
    bar_->setValue(std::clamp(percent, 0, 100));
}

int CProgressBar::Percent() const {
    return bar_->value();
}
