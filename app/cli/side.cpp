// The operator's side of veskar-cli.
#include "app/cli/side.h"

#include <cstdio>

#include "app/cli/interrupt.h"
#include "platform/ado_codepage.h"

namespace app {

CliSide::CliSide(std::string base, std::optional<std::string> uid, bool progress_on_terminal)
    : base_(std::move(base)), uid_(std::move(uid)), on_terminal_(progress_on_terminal),
      progress_(stderr, progress_on_terminal) {}

// The terminal speaks UTF-8; the workflow takes what the operator typed as cp1251.
std::string CliSide::table_text() { return ado::codepage::utf8_to_cp1251(table_); }
std::string CliSide::base_text() { return ado::codepage::utf8_to_cp1251(base_); }

std::string CliSide::uid_text() {
    if (!uid_) {
        uid_ = prompt_without_echo("User/password: ");
        no_terminal_to_ask_ = !uid_;
        if (!uid_) uid_ = "";
    }
    return ado::codepage::utf8_to_cp1251(*uid_);
}

std::string CliSide::uid_hint() const {
    if (no_terminal_to_ask_) {
        return "no user/password: VESKAR_UID is not set, the settings hold no UidDefault, and there is no terminal "
               "to ask; set it, for example VESKAR_UID=scott/tiger veskar-cli ... (an SQLite database checks "
               "neither: demo/demo will do)";
    }
    return "the user/password is written as user/password, with something after the \"/\" (in VESKAR_UID, "
           "UidDefault of the settings, or at the prompt)";
}

void CliSide::show_panel(int, const std::string &caption) {
    if (on_terminal_) std::fprintf(stderr, "%s\n", caption.c_str());
}

void CliSide::hide_panel() {}

void CliSide::repaint() { std::fflush(stderr); }

// The bar is shown once everything sent before the transfer is committed.
void CliSide::show_progress(int position) {
    interrupt_transfer_started();
    progress_.show(position);
}
void CliSide::move_progress(int position, std::int64_t sent, std::int64_t) { progress_.move(position, sent); }
void CliSide::hide_progress() { progress_.hide(); }
void CliSide::finish_progress(std::int64_t sent, std::int64_t deleted) { progress_.finish(sent, deleted); }

}  // namespace app
