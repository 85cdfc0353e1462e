// Message boxes and the error beep, with the operator's side chosen by the program at start-up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Button sets and icons, as the workflow and SYSERR combine them.
enum : unsigned {
    MB_OK = 0x0000,
    MB_YESNO = 0x0004,
    MB_ICONERROR = 0x0010,
    MB_DEFBUTTON2 = 0x0100,
};

// Answers of a box.
enum : int {
    IDOK = 1,
    IDYES = 6,
    IDNO = 7,
};

// Shows a box with the text (UTF-8) and caption; returns the button pressed.
// Every registered before-wait hook runs first, so pending work is finished
// before the program waits for the operator. When a hook throws, the box is
// not shown and the first hook's exception leaves MessageBox (a commit that
// failed is raised before a box could report success); a box with
// MB_ICONERROR, which reports a failure itself, is still shown, with the
// hook's message added as a line of its own.
int MessageBox(const char *text, const char *caption, unsigned flags);

// Sounds the beep of the given kind (MB_ICONERROR for errors).
void MessageBeep(unsigned kind);

namespace winuser {

// The operator's side of the boxes: the window, the terminal or a test recorder.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int show(const std::string &text, const std::string &caption, unsigned flags) = 0;
    virtual void beep(unsigned kind) = 0;
};

// Makes `backend` the one that shows boxes; returns the previous one.
// Without one installed, boxes go to the terminal as ConsoleBackend shows them.
std::unique_ptr<Backend> install(std::unique_ptr<Backend> backend);

// Work to finish before a box waits (for example committing grouped writes);
// a hook that cannot finish it throws, which keeps the box from being shown.
// Returns an id for remove_before_wait.
int add_before_wait(std::function<void()> hook);
void remove_before_wait(int id);
// In a child process: drops the hooks inherited from the parent, whose
// pending work (a connection's open transaction) is the parent's to finish.
void forget_before_wait();
// Runs every registered hook now, each even when an earlier one failed, then
// throws the first failure again.
void run_before_wait();

// The terminal: prints "CAPTION: text" on standard output (standard error for
// a box with MB_ICONERROR); a Yes/No question is answered Yes with
// assume_yes, else asked on the terminal, and answered No when there is none
// (`no_terminal` says why, in the line).
class ConsoleBackend : public Backend {
public:
    explicit ConsoleBackend(bool assume_yes = false, std::string no_terminal = "no terminal to ask");
    int show(const std::string &text, const std::string &caption, unsigned flags) override;
    void beep(unsigned kind) override;

private:
    bool assume_yes_;
    std::string no_terminal_;
};

// Tests: keeps every box and beep, and answers Yes/No boxes from a script.
class RecorderBackend : public Backend {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned flags;
    };

    int show(const std::string &text, const std::string &caption, unsigned flags) override;
    void beep(unsigned kind) override;

    // Answers for the coming Yes/No boxes, in order; IDNO once they run out.
    void answer(std::vector<int> answers);

    std::vector<Box> boxes;
    std::vector<unsigned> beeps;

private:
    std::vector<int> answers_;
    std::size_t next_answer_ = 0;
};

}  // namespace winuser
