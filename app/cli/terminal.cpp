// Progress bar and hidden prompt on the terminal.
#include "app/cli/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace app {

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
}  // namespace

void TerminalProgress::show(int position) {
    started_ = std::chrono::steady_clock::now();
    position_ = position;
    sent_ = 0;
    finished_.clear();
    draw();
}

void TerminalProgress::move(int position, std::int64_t sent) {
    sent_ = sent;
    if (!enabled_) return;
    position_ = position;
    // A terminal is slow to draw on: ten times a second is enough to follow.
    if (std::chrono::steady_clock::now() - last_draw_ >= kRedrawEvery) draw();
}

void TerminalProgress::finish(std::int64_t sent, std::int64_t deleted) {
    position_ = 100;
    sent_ = sent;
    finished_ = std::to_string(sent) + " records loaded, " + std::to_string(deleted) + " deleted skipped";
    draw();
}

void TerminalProgress::hide() {
    if (enabled_ && drawn_) std::fputs("\r\033[K", out_);
    std::fflush(out_);
    drawn_ = false;
}

void TerminalProgress::break_line() {
    if (enabled_ && drawn_) {
        draw();
        std::fputc('\n', out_);
    }
    std::fflush(out_);
    drawn_ = false;
}

void TerminalProgress::draw() {
    if (!enabled_) return;
    last_draw_ = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(last_draw_ - started_).count();
    const long long rate = seconds > 0 ? static_cast<long long>(static_cast<double>(sent_) / seconds) : 0;
    const int filled = position_ * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
    if (!finished_.empty()) {
        std::fprintf(out_, "\r[%s] %3d%%  %s\033[K", bar.c_str(), position_, finished_.c_str());
    } else {
        std::fprintf(out_, "\r[%s] %3d%%  %lld records  %lld records/s\033[K", bar.c_str(), position_,
                     static_cast<long long>(sent_), rate);
    }
    std::fflush(out_);
    drawn_ = true;
}

std::optional<std::string> prompt_without_echo(const std::string &prompt) {
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    std::cerr << prompt << std::flush;
    termios saved{};
    const bool have_terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (have_terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (have_terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
    return line;
}

}  // namespace app
