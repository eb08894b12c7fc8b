#include "app/qt/error_report.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace app {

QMessageBox& ReportError(QWidget& window, const char* text) {
    // One box for the whole program, made and read on the window's thread alone.
    static QPointer<QMessageBox> open_box;
    if (open_box != nullptr && open_box->isVisible()) {
        return *open_box;
    }
    open_box = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(),
                               QString::fromLocal8Bit(text), QMessageBox::Ok, &window);
    open_box->setAttribute(Qt::WA_DeleteOnClose);
    open_box->open();
    return *open_box;
}

}  // namespace app
