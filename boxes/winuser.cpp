// Message boxes and the beep: the installed operator's side, before-wait hooks, terminal and recorder.
#include "boxes/winuser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace winuser {
namespace {

constexpr unsigned button_set_mask = 0x000F;

struct BeforeWaitHook {
    int id;
    std::function<void()> run;
};

std::unique_ptr<Backend> &installed_backend()
{
    static std::unique_ptr<Backend> backend;
    return backend;
}

Backend &current_backend()
{
    auto &backend = installed_backend();
    if (!backend)
        backend = std::make_unique<ConsoleBackend>(false);
    return *backend;
}

std::vector<BeforeWaitHook> &before_wait_hooks()
{
    static std::vector<BeforeWaitHook> hooks;
    return hooks;
}

int next_hook_id = 1;
bool running_hooks = false;

bool is_yes_no(unsigned flags)
{
    return (flags & button_set_mask) == MB_YESNO;
}

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

void write_all(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

// One line from `fd`; false at the end of input or on an error.
bool read_line(int fd, std::string &line)
{
    line.clear();
    char c;
    for (;;) {
        ssize_t got = ::read(fd, &c, 1);
        if (got <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

// Asks until the operator answers y or n; Enter takes the default button.
int ask(int input_fd, int prompt_fd, const std::string &question, int default_answer)
{
    const std::string prompt = question + (default_answer == IDYES ? " [Y/n] " : " [y/N] ");
    std::string line;
    for (;;) {
        write_all(prompt_fd, prompt);
        if (!read_line(input_fd, line)) {
            write_all(prompt_fd, "\n");
            return IDNO;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            return default_answer;
        if (line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES")
            return IDYES;
        if (line == "n" || line == "N" || line == "no" || line == "No" || line == "NO")
            return IDNO;
    }
}

// A box breaks its lines with a lone carriage return; a terminal would print
// the second line over the first, so it becomes a line feed.
std::string terminal_lines(const std::string &text)
{
    std::string lines = text;
    for (std::size_t i = 0; i < lines.size(); i++)
        if (lines[i] == '\r' && (i + 1 == lines.size() || lines[i + 1] != '\n'))
            lines[i] = '\n';
    return lines;
}

}  // namespace

std::unique_ptr<Backend> install(std::unique_ptr<Backend> backend)
{
    return std::exchange(installed_backend(), std::move(backend));
}

int add_before_wait(std::function<void()> hook)
{
    int id = next_hook_id++;
    before_wait_hooks().push_back({id, std::move(hook)});
    return id;
}

void remove_before_wait(int id)
{
    auto &hooks = before_wait_hooks();
    std::erase_if(hooks, [id](const BeforeWaitHook &hook) { return hook.id == id; });
}

void forget_before_wait()
{
    before_wait_hooks().clear();
}

void run_before_wait()
{
    // A hook that itself shows a box must not start the hooks over again.
    if (running_hooks)
        return;
    running_hooks = true;
    // Every hook gets its turn even when one fails; the first failure is passed on afterwards.
    std::exception_ptr first_failure;
    const std::vector<BeforeWaitHook> hooks = before_wait_hooks();
    for (const auto &hook : hooks) {
        try {
            hook.run();
        } catch (...) {
            if (!first_failure)
                first_failure = std::current_exception();
        }
    }
    running_hooks = false;
    if (first_failure)
        std::rethrow_exception(first_failure);
}

ConsoleBackend::ConsoleBackend(bool assume_yes, std::string no_terminal)
    : assume_yes_(assume_yes), no_terminal_(std::move(no_terminal)) {}

int ConsoleBackend::show(const std::string &text, const std::string &caption, unsigned flags)
{
    std::FILE *stream = (flags & MB_ICONERROR) != 0 ? stderr : stdout;
    const std::string line = caption + ": " + terminal_lines(text);
    if (!is_yes_no(flags)) {
        std::fprintf(stream, "%s\n", line.c_str());
        std::fflush(stream);
        return IDOK;
    }

    const int default_answer = (flags & MB_DEFBUTTON2) != 0 ? IDNO : IDYES;
    std::fflush(stdout);
    std::fflush(stderr);
    // The answer given ahead holds on a terminal too.
    if (assume_yes_) {
        std::fprintf(stream, "%s [Yes: --yes]\n", line.c_str());
        std::fflush(stream);
        return IDYES;
    }
    const int stream_fd = fileno(stream);
    // The question is asked where the answer is typed; a redirected stream still gets the line.
    if (isatty(STDIN_FILENO)) {
        if (isatty(stream_fd))
            return ask(STDIN_FILENO, stream_fd, line, default_answer);
        std::fprintf(stream, "%s\n", line.c_str());
        std::fflush(stream);
        return ask(STDIN_FILENO, isatty(STDERR_FILENO) ? STDERR_FILENO : stream_fd, line, default_answer);
    }
    FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() >= 0) {
        if (!isatty(stream_fd)) {
            std::fprintf(stream, "%s\n", line.c_str());
            std::fflush(stream);
        }
        return ask(terminal.get(), terminal.get(), line, default_answer);
    }
    std::fprintf(stream, "%s [No: %s; --yes answers Yes]\n", line.c_str(), no_terminal_.c_str());
    std::fflush(stream);
    return IDNO;
}

void ConsoleBackend::beep(unsigned)
{
    if (isatty(STDERR_FILENO))
        write_all(STDERR_FILENO, "\a");
}

int RecorderBackend::show(const std::string &text, const std::string &caption, unsigned flags)
{
    boxes.push_back({text, caption, flags});
    if (!is_yes_no(flags))
        return IDOK;
    if (next_answer_ < answers_.size())
        return answers_[next_answer_++];
    return IDNO;
}

void RecorderBackend::beep(unsigned kind)
{
    beeps.push_back(kind);
}

void RecorderBackend::answer(std::vector<int> answers)
{
    answers_ = std::move(answers);
    next_answer_ = 0;
}

}  // namespace winuser

int MessageBox(const char *text, const char *caption, unsigned flags)
{
    std::string shown = text != nullptr ? text : "";
    if ((flags & MB_ICONERROR) == 0) {
        // A failing hook (a commit that did not happen) keeps the box from
        // saying anything: its exception leaves here instead.
        winuser::run_before_wait();
    } else {
        // A box that already reports a failure is shown all the same, with
        // the hook's failure as a further line.
        try {
            winuser::run_before_wait();
        } catch (const std::exception &failure) {
            shown += std::string("\r") + failure.what();
        } catch (...) {
        }
    }
    return winuser::current_backend().show(shown, caption != nullptr ? caption : "", flags);
}

void MessageBeep(unsigned kind)
{
    winuser::current_backend().beep(kind);
}
