// Work of the table library run in a child process, so that a fatal refusal
// (SYSERR ends the process) only ends the child and its box text comes back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// In the child: hands one piece of text to the parent.
void send_piece(int fd, const std::string &piece);

struct ChildResult {
    std::vector<std::string> pieces;     // as the child sent them
    std::optional<std::string> refusal;  // the text of the fatal box that ended it
};

// Runs `work` (given the descriptor to send pieces on) in a child process
// with `folder` as its current directory (empty: this one) and boxes that go
// nowhere but back to the parent. The child drops the before-wait hooks it
// inherited, so a connection of the parent is never touched from it.
ChildResult run_in_child(const std::string &folder, const std::function<void(int)> &work);

}  // namespace app
