#include <QApplication>

#include "ui/COrvexDlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    COrvexDlg dialog;
    dialog.exec();
    return 0;
}
