// The operator's side of veskar-cli: texts from the command line, settings and terminal.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/load/operator_side.h"
#include "app/cli/terminal.h"

namespace app {

class CliSide : public OperatorSide {
public:
    // `base` and `uid` are UTF-8; without a uid, it is asked for when first needed.
    CliSide(std::string base, std::optional<std::string> uid, bool progress_on_terminal);

    void set_table(const std::string &table) { table_ = table; }
    TerminalProgress &progress() { return progress_; }
    // After the box "Неверное имя пользователя и пароль": why there was no
    // usable pair, and how to give one. Never shows the pair itself.
    std::string uid_hint() const;

    std::string table_text() override;
    std::string base_text() override;
    std::string uid_text() override;
    void show_panel(int top, const std::string &caption) override;
    void hide_panel() override;
    void repaint() override;
    void show_progress(int position) override;
    void move_progress(int position, std::int64_t sent, std::int64_t count) override;
    void hide_progress() override;
    void finish_progress(std::int64_t sent, std::int64_t deleted) override;
    void refusing(const Refusal &refusal) override {
        if (on_refusing) on_refusing(refusal);
    }

    // Told of the refusal before its fatal box.
    std::function<void(const Refusal &)> on_refusing;

private:
    std::string table_;
    std::string base_;
    std::optional<std::string> uid_;
    bool no_terminal_to_ask_ = false;
    bool on_terminal_;
    TerminalProgress progress_;
};

}  // namespace app
