#pragma once

#include <QDialog>

// The program's main window (dialog 102).
class COrvexDlg : public QDialog {
    Q_OBJECT
public:
    explicit COrvexDlg(QWidget* parent = nullptr);
};
