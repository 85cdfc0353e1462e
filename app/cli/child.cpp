// Running table-library work in a child process and reading back what it sent.
#include "app/cli/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/load/workflow_folder.h"
#include "boxes/winuser.h"

namespace app {

namespace {

void write_all(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

std::vector<std::string> read_pieces(const std::string &bytes) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at + sizeof(std::uint64_t) <= bytes.size()) {
        std::uint64_t size = 0;
        std::memcpy(&size, bytes.data() + at, sizeof size);
        at += sizeof size;
        if (size > bytes.size() - at) break;
        pieces.push_back(bytes.substr(at, size));
        at += size;
    }
    return pieces;
}

// Each piece goes as its length, a letter for its kind and its bytes.
constexpr char kData = 'D';
constexpr char kFatalBox = 'F';

void send_kind(int fd, char kind, const std::string &piece) {
    const std::uint64_t size = piece.size() + 1;
    write_all(fd, std::string(reinterpret_cast<const char *>(&size), sizeof size) + kind + piece);
}

// In the child: the fatal box (the error box, which ends the program) goes to the parent.
class ChildBoxes : public winuser::Backend {
public:
    explicit ChildBoxes(int fd) : fd_(fd) {}
    int show(const std::string &text, const std::string &, unsigned flags) override {
        if ((flags & MB_ICONERROR) != 0) send_kind(fd_, kFatalBox, text);
        return IDNO;
    }
    void beep(unsigned) override {}

private:
    int fd_;
};

}  // namespace

void send_piece(int fd, const std::string &piece) { send_kind(fd, kData, piece); }

ChildResult run_in_child(const std::string &folder, const std::function<void(int)> &work) {
    ChildResult result;
    int ends[2];
    if (pipe(ends) != 0) {
        result.refusal = "cannot start a child process";
        return result;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        winuser::forget_before_wait();
        winuser::install(std::make_unique<ChildBoxes>(ends[1]));
        WorkflowFolder in_folder(folder);
        work(ends[1]);
        _exit(0);
    }
    close(ends[1]);
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    for (const std::string &piece : read_pieces(bytes)) {
        if (piece.empty()) continue;
        if (piece[0] == kFatalBox) {
            result.refusal = piece.substr(1);
        } else {
            result.pieces.push_back(piece.substr(1));
        }
    }
    if (child < 0 || (!result.refusal && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)))
        result.refusal = "the table library ended without a message";
    return result;
}

}  // namespace app
