// Message boxes of the window.
#include "app/window/qt_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

int QtBoxes::show(const std::string &text, const std::string &caption, unsigned flags) {
    // The fatal error box has no owner window.
    QWidget *parent = (flags & MB_ICONERROR) ? nullptr : owner_.data();
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    box.setText(QString::fromUtf8(text.c_str()));
    box.setIcon((flags & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon);
    if (flags & MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((flags & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

void QtBoxes::beep(unsigned) { QApplication::beep(); }

}  // namespace app
