// The fatal path's display: beep and the "System" box, never throwing.
#include "boxes/fatal_box.h"

#include "boxes/winuser.h"

namespace winuser {

void show_fatal_box(const char *text) noexcept {
    try {
        MessageBeep(MB_ICONERROR);
        MessageBox(text != nullptr ? text : "", "System", MB_ICONERROR);
    } catch (...) {
    }
}

}  // namespace winuser
