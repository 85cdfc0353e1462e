// The terminal side of veskar-cli: a progress bar on standard error and a prompt without echo.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace app {

// Draws "[####    ]  45%  12345 records  67890 records/s" on one line of a
// terminal; draws nothing when `enabled` is false.
class TerminalProgress {
public:
    TerminalProgress(std::FILE *out, bool enabled) : out_(out), enabled_(enabled) {}

    void show(int position);
    void move(int position, std::int64_t sent);
    void hide();
    // The last frame: 100 % with what the load did.
    void finish(std::int64_t sent, std::int64_t deleted);
    // Ends the line of the bar so that other output starts on a line of its own.
    void break_line();

private:
    void draw();

    std::FILE *out_;
    bool enabled_;
    bool drawn_ = false;
    int position_ = 0;
    std::int64_t sent_ = 0;
    std::string finished_;  // the counts of the last frame, once drawn
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point last_draw_{};
};

// Asks on the terminal with echo off; nothing when standard input is not a terminal.
std::optional<std::string> prompt_without_echo(const std::string &prompt);

}  // namespace app
