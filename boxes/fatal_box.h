// The fatal path's display: the error beep and the box captioned "System", for SYSERR.
#pragma once

namespace winuser {

// Beeps and shows `text` (null: the empty text) in an error box captioned
// "System". Returns whatever the operator's side does, even when it fails,
// so that the caller can end the process.
void show_fatal_box(const char *text) noexcept;

}  // namespace winuser
