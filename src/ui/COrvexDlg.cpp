#include "ui/COrvexDlg.h"

#include <QLabel>
#include <QVBoxLayout>

COrvexDlg::COrvexDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Monitor Client");
    setMinimumSize(1024, 768);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Varrow", this));
}
