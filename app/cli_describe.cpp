// Describing a table file: the header facts here, the library's reading in child processes.
#include "app/cli_describe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/cli_cp866.h"
#include "app/cli_table_facts.h"
#include "app/deleted_count.h"
#include "app/identifier.h"
#include "app/prepare.h"
#include "app/workflow_folder.h"
#include "dbf/dbf.h"
#include "platform/ado_codepage.h"
#include "platform/winuser.h"
#include "toolkit/text.h"

namespace app {

namespace {

constexpr int kRefused = 1;
constexpr int kFatal = 3;

void write_all(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

// Pieces of text sent from the child, each as its length and its bytes.
void send_piece(int fd, const std::string &piece) {
    const std::uint64_t size = piece.size();
    write_all(fd, std::string(reinterpret_cast<const char *>(&size), sizeof size) + piece);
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

struct ChildResult {
    std::vector<std::string> pieces;
    std::optional<std::string> refusal;  // the text of the library's fatal box
    std::string detail;                  // which field it is about
};

// In the child: the fatal box goes to the parent, followed by its detail.
class ChildBoxes : public winuser::Backend {
public:
    ChildBoxes(int fd, std::function<std::string(const std::string &)> detail)
        : fd_(fd), detail_(std::move(detail)) {}
    int show(const std::string &text, const std::string &caption, unsigned) override {
        if (caption == "System") {
            send_piece(fd_, "\x01" + text);
            send_piece(fd_, "\x02" + detail_(text));
        }
        return IDNO;
    }
    void beep(unsigned) override {}

private:
    int fd_;
    std::function<std::string(const std::string &)> detail_;
};

// Runs `work` in a child process in `folder`; what it sends, and the fatal
// box that ended it, come back.
ChildResult run_in_child(const std::string &folder, const std::function<void(int)> &work,
                         const std::function<std::string(const std::string &)> &detail) {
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
        winuser::install(std::make_unique<ChildBoxes>(ends[1], detail));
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
        if (!piece.empty() && piece[0] == '\x01') {
            result.refusal = piece.substr(1);
        } else if (!piece.empty() && piece[0] == '\x02') {
            result.detail = piece.substr(1);
        } else {
            result.pieces.push_back(piece);
        }
    }
    if (child < 0 || (!result.refusal && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)))
        result.refusal = "the table library ended without a message";
    return result;
}

std::string hex(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// A refusal by the load's input checks, in the box's words.
std::optional<std::string> input_refusal(const CliInput &input) {
    const std::string name = ado::codepage::utf8_to_cp1251(input.name);
    if (ISBLANK(name.c_str())) return "VESKAR: Не задано имя таблицы !";
    if (!is_plain_identifier(name)) return "VESKAR: Неверное имя таблицы !";
    WorkflowFolder in_folder(input.folder);
    if (!FEXIST((name + ".dbf").c_str())) return "VESKAR: Нет файла " + input.name + ".dbf !";
    return std::nullopt;
}

void print_fields(std::FILE *out, const std::string &description) {
    const std::vector<FieldFacts> fields = described_fields(description);
    std::fprintf(out, "  fields              %zu\n", fields.size());
    for (const FieldFacts &field : fields) {
        std::fprintf(out, "    %-10s %-2s %5s %s\n", shown_cp866(field.name).c_str(),
                     shown_cp866(field.type).c_str(), field.length.c_str(), field.decimals.c_str());
    }
}

void print_header(std::FILE *out, const CliInput &input) {
    std::fprintf(out, "%s\n", input.file.c_str());
    const std::optional<HeaderFacts> facts = read_header_facts(input.is_path ? input.file
                                                                             : input.name + ".dbf");
    if (!facts) return;
    const std::optional<std::string> page = code_page_name(facts->code_page);
    std::fprintf(out, "  version byte        %s\n", hex(facts->version).c_str());
    std::fprintf(out, "  code-page byte      %s%s\n", hex(facts->code_page).c_str(),
                 facts->code_page == 0 ? " (none marked)" : page ? (" (" + *page + ")").c_str() : " (unknown)");
    std::fprintf(out, "  records in header   %lld\n", static_cast<long long>(facts->stated_count));
}

}  // namespace

int describe_table(const CliInput &input, const std::string &target, std::FILE *out) {
    print_header(out, input);
    if (const std::optional<std::string> refusal = input_refusal(input)) {
        std::fprintf(out, "  refused             %s\n", refusal->c_str());
        return kRefused;
    }
    const std::string name = input.name;
    const std::string table = ado::codepage::utf8_to_cp1251(target.empty() ? input.name : target);
    std::optional<std::string> description;
    const auto detail = [&](const std::string &box) {
        return refusal_detail(input.file, box, description);
    };

    // The counts, as the engine opens the table.
    const ChildResult counts = run_in_child(input.folder, [&](int fd) {
        Dbfuse(name.c_str(), nullptr, nullptr, 0);
        const std::int64_t count = Dbfcount();
        send_piece(fd, std::to_string(count));
        send_piece(fd, std::to_string(count_deleted_records(count)));
        Dbf_close(nullptr);
    }, [](const std::string &) { return std::string(); });
    if (counts.pieces.size() == 2) {
        std::fprintf(out, "  records by size     %s\n", counts.pieces[0].c_str());
        std::fprintf(out, "  deleted records     %s\n", counts.pieces[1].c_str());
    }

    // The fields and the create statement, in the load's order of checks.
    const ChildResult create = run_in_child(input.folder, [&](int fd) {
        description = Dbfstruct(name + ".dbf");
        send_piece(fd, description.value_or(""));
        const std::string statement = Ora_creat_statement(table, description);
        Dbfcheck(name.c_str());
        send_piece(fd, statement);
    }, detail);
    if (!create.pieces.empty()) print_fields(out, create.pieces[0]);
    if (create.refusal || create.pieces.size() < 2) {
        std::fprintf(out, "  refused             System: %s\n", create.refusal.value_or("").c_str());
        if (!create.detail.empty()) std::fprintf(out, "                      %s\n", create.detail.c_str());
        return kFatal;
    }
    std::fprintf(out, "  %s\n", ado::codepage::cp1251_to_utf8(create.pieces[1]).c_str());
    return 0;
}

}  // namespace app
