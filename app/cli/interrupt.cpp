// The signal handler of veskar-cli and the line it gives for the table.
#include "app/cli/interrupt.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/ado_committed.h"

namespace app {

namespace {

// What the table holds when nothing of the transfer is committed.
enum TableState : int { kUnchanged = 0, kEmpty = 1 };

constexpr std::size_t kMaxTable = 256;

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t first_signal = 0;
volatile std::sig_atomic_t in_load = 0;      // a table's name is in `table_name`
volatile std::sig_atomic_t changing = 0;     // a first signal only asks the load to stop
volatile std::sig_atomic_t table_state = kUnchanged;
volatile std::sig_atomic_t atomic_load = 0;
volatile std::sig_atomic_t transferring = 0;
// A table of the run has ended and the next has not begun to change the
// database (its connection is open, so nothing before that waits long).
volatile std::sig_atomic_t between_tables = 0;
// The run was asked to stop while a table's load was changing the database.
volatile std::sig_atomic_t stopped_in_load = 0;
std::atomic<std::int64_t> transfer_base{0};  // committed statements when the transfer began
char table_name[kMaxTable];

// Appends `text` to the line at `at`, within `size`; async-signal-safe.
void append(char *line, std::size_t size, std::size_t &at, const char *text) {
    for (; *text != '\0' && at + 1 < size; ++text) line[at++] = *text;
    line[at] = '\0';
}

void append_number(char *line, std::size_t size, std::size_t &at, std::int64_t number) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < sizeof digits);
    char text[24];
    for (std::size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    append(line, size, at, text);
}

// The line into `line` (without a line feed); async-signal-safe. Gives its length.
std::size_t format_line(char *line, std::size_t size, std::int64_t records) {
    std::size_t at = 0;
    line[0] = '\0';
    append(line, size, at, table_name);
    if (records > 0) {
        append(line, size, at, ": interrupted after ");
        append_number(line, size, at, records);
        append(line, size, at, " records; the table is ");
        append(line, size, at, atomic_load != 0 ? "unchanged" : "incomplete");
    } else {
        append(line, size, at, ": interrupted before the load; the table is ");
        append(line, size, at, atomic_load == 0 && table_state == kEmpty ? "empty" : "unchanged");
    }
    return at;
}

std::int64_t committed_records() {
    if (transferring == 0) return 0;
    const std::int64_t records = ado::committed_statements() - transfer_base.load();
    return records > 0 ? records : 0;
}

// The table's line, then the end; async-signal-safe. Called once the count stands.
void say_and_end() {
    if (in_load != 0) {
        char line[kMaxTable + 128];
        std::size_t length = format_line(line, sizeof line - 1, committed_records());
        line[length++] = '\n';
        ssize_t ignored = write(STDERR_FILENO, line, length);
        (void)ignored;
    }
    _exit(128 + first_signal);
}

void on_signal(int signal_number) {
    if (first_signal == 0) first_signal = signal_number;
    // A hung-up terminal or SSH session may leave a pipe without a reader:
    // writing the line there must fail, not end the program before its commit.
    if (signal_number == SIGHUP) signal(SIGPIPE, SIG_IGN);
    if (changing != 0 && stop_requested == 0) {
        stop_requested = 1;
        stopped_in_load = 1;
        return;
    }
    // Between two tables nothing is in flight: the run ends before the next
    // one, with its summary and report, however many signals come. A second
    // signal after a stop asked during a load still ends it at once, as the
    // end of that load may be waiting on its output.
    if (between_tables != 0 && changing == 0 && stopped_in_load == 0) {
        stop_requested = 1;
        return;
    }
    // What the line says is what the database holds: a commit in flight is
    // counted first, or (when this thread was making it) ends the program itself.
    if (!ado::settle_commits(say_and_end)) return;
    say_and_end();
}

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits until the first has returned.
    for (int each : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, each);
    action.sa_flags = SA_RESTART;
    for (int each : {SIGINT, SIGTERM, SIGHUP}) sigaction(each, &action, nullptr);
}

const volatile std::sig_atomic_t *interrupt_requested() { return &stop_requested; }

int interrupted_status() { return first_signal != 0 ? 128 + first_signal : 0; }

void interrupt_begin_load(const std::string &table, bool atomic) {
    in_load = 0;
    changing = 0;
    transferring = 0;
    table_state = kUnchanged;
    atomic_load = atomic ? 1 : 0;
    const std::size_t length = std::min(table.size(), kMaxTable - 1);
    std::memcpy(table_name, table.data(), length);
    table_name[length] = '\0';
    in_load = 1;
}

void interrupt_load_changing() {
    changing = 1;
    between_tables = 0;
}

void interrupt_load_created() { table_state = kEmpty; }

void interrupt_transfer_started() {
    transfer_base.store(ado::committed_statements());
    transferring = 1;
}

void interrupt_end_load() {
    between_tables = 1;
    changing = 0;
    in_load = 0;
    transferring = 0;
}

std::string interrupt_message(std::int64_t records) {
    char line[kMaxTable + 128];
    const std::size_t length = format_line(line, sizeof line, records);
    return std::string(line, length);
}

}  // namespace app
