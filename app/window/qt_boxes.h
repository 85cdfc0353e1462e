// Message boxes of the window: QMessageBox behind MessageBox and MessageBeep.
#pragma once

#include <QPointer>
#include <QWidget>

#include "boxes/winuser.h"

namespace app {

class QtBoxes : public winuser::Backend {
public:
    // Boxes are modal to `owner` (the main window) while it exists.
    explicit QtBoxes(QWidget *owner = nullptr) : owner_(owner) {}
    int show(const std::string &text, const std::string &caption, unsigned flags) override;
    void beep(unsigned kind) override;

private:
    QPointer<QWidget> owner_;
};

}  // namespace app
