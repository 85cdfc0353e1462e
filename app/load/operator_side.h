// What the load workflow needs from the operator's side: the window or the terminal.
#pragma once

#include <cstdint>
#include <string>

#include "app/load/refusal.h"

namespace app {

class OperatorSide {
public:
    virtual ~OperatorSide() = default;

    // The texts of the inputs, read when the workflow needs them. The table
    // name, the data source and the user/password pair are cp1251 bytes.
    virtual std::string table_text() = 0;
    virtual std::string base_text() = 0;
    virtual std::string uid_text() = 0;

    // The status panel (Panel1): shown at the given Top with a caption (UTF-8), and hidden.
    virtual void show_panel(int top, const std::string &caption) = 0;
    virtual void hide_panel() = 0;

    // Draws the operator's side now: nothing else gets a chance during the load.
    virtual void repaint() = 0;

    // The progress bar (ProgressBar1), 0 to 100. `sent` records of `count`
    // have been sent when the position is set.
    virtual void show_progress(int position) = 0;
    virtual void move_progress(int position, std::int64_t sent, std::int64_t count) = 0;
    virtual void hide_progress() = 0;
    // The bar's last frame once every record was read: `sent` loaded, `deleted` passed over.
    virtual void finish_progress(std::int64_t /*sent*/, std::int64_t /*deleted*/) {}
    // The load refuses the table with a fatal box, shown next (through SYSERR):
    // what it refuses and the field it concerns, for a side that says more.
    virtual void refusing(const Refusal & /*refusal*/) {}
};

}  // namespace app
