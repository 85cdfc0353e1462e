// The window veskar under a real X server (Xvfb) with a window manager (openbox): a close request
// made through the window manager during a load waits for the load's end and its box, then the
// window closes. Skipped where no X server can be started (the suite fails instead under CI).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/dbf_writer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// Far above what the load takes in the sanitizer build; what waits for the window gives up then.
constexpr auto kLimit = 90s;
constexpr auto kPoll = 20ms;

// Enough records that the load lasts while the close request is made.
constexpr int kRecords = 400000;

bool in_ci() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

bool on_path(const std::string &tool) {
    const char *path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        if (access((rest.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// In a child: runs `argv` (searched on PATH) with the `environment` entries added.
void exec_with(const std::vector<std::string> &argv, const std::vector<std::string> &environment) {
    for (const std::string &entry : environment) putenv(const_cast<char *>(entry.c_str()));
    std::vector<char *> args;
    for (const std::string &argument : argv) args.push_back(const_cast<char *>(argument.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The count of rows of `table` in the SQLite file, or nothing while it cannot be read.
std::optional<long long> row_count(const std::string &path, const std::string &table) {
    sqlite3 *db = nullptr;
    std::optional<long long> count;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        const std::string query = "SELECT count(*) FROM " + table;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

class WindowUnderX11 : public testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"Xvfb", "openbox", "wmctrl", "xdotool", "xwininfo", "xprop"}) {
            if (!on_path(tool)) return unavailable(std::string(tool) + " is not installed");
        }
        if (!start_server()) return unavailable("Xvfb did not start");
        window_manager_ = std::make_unique<ChildProcess>(
            [this] { exec_with({"openbox", "--sm-disable"}, {display_}); }, kLimit);
        if (!wait_until([this] { return tool({"wmctrl", "-m"}) == 0; }))
            return unavailable("openbox did not take the display");
        dir_ = testsupport::make_temp_dir("veskar-x11");
        write_big_table(dir_ + "/BIG.dbf");
    }

    void TearDown() override {
        window_.reset();
        window_manager_.reset();
        server_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    void unavailable(const std::string &why) {
        if (in_ci()) {
            FAIL() << why;
        } else {
            GTEST_SKIP() << why;
        }
    }

    // Xvfb on the first free display, which it names on a pipe.
    bool start_server() {
        int names[2];
        if (pipe(names) != 0) return false;
        server_ = std::make_unique<ChildProcess>(
            [&] {
                close(names[0]);
                if (names[1] != 3) {
                    dup2(names[1], 3);
                    close(names[1]);
                }
                exec_with({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, {});
            },
            kLimit);
        close(names[1]);
        std::string number;
        char c;
        while (read(names[0], &c, 1) == 1 && c != '\n') number += c;
        close(names[0]);
        if (number.empty()) return false;
        display_ = "DISPLAY=:" + number;
        return true;
    }

    // One record of 20 bytes: 20 MB of table, written without building it in memory record by record.
    void write_big_table(const std::string &path) {
        testsupport::DbfOptions options;
        options.stated_count = kRecords;
        options.eof_byte = false;
        std::string bytes = testsupport::build_dbf({{"NAME", 'C', 20}}, {}, options);
        const std::string record = " " + testsupport::pad_value({"NAME", 'C', 20}, "Ivanov");
        bytes.reserve(bytes.size() + record.size() * kRecords + 1);
        for (int i = 0; i < kRecords; ++i) bytes += record;
        bytes += '\x1A';
        testsupport::write_file(path, bytes);
    }

    // Runs an X tool to its end; its exit status, and its output in `out` when asked.
    int tool(const std::vector<std::string> &argv, std::string *out = nullptr) {
        int output[2];
        if (pipe(output) != 0) return -1;
        ChildProcess child(
            [&] {
                close(output[0]);
                dup2(output[1], 1);
                exec_with(argv, {display_});
            },
            10s);
        close(output[1]);
        const std::string text = child.read_until_end(output[0]);
        close(output[0]);
        if (out != nullptr) *out = text;
        return testsupport::exit_status(child.wait());
    }

    bool wait_until(const std::function<bool()> &condition) {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(kPoll);
        }
        return false;
    }

    // The window ids of the top-level windows titled exactly `title`, one a line.
    std::string windows_titled(const std::string &title) {
        std::string ids;
        tool({"xdotool", "search", "--name", "^" + title + "$"}, &ids);
        return ids;
    }

    void start_window() {
        const std::string base = "VESKAR_BASE=" + dir_ + "/kadry.db";
        const std::string config = "XDG_CONFIG_HOME=" + dir_ + "/config";
        // Qt's X11 platform leaves the system's D-Bus and font caches to the end of the process.
        testsupport::write_file(dir_ + "/lsan.supp", "leak:libdbus-1.so\nleak:libfontconfig.so\n");
        const std::string leaks = "LSAN_OPTIONS=suppressions=" + dir_ + "/lsan.supp";
        window_ = std::make_unique<ChildProcess>(
            [&] {
                if (chdir(dir_.c_str()) != 0) _exit(125);
                unsetenv("WAYLAND_DISPLAY");
                exec_with({VESKAR_WINDOW}, {display_, "QT_QPA_PLATFORM=xcb", base, "VESKAR_UID=demo/demo", config, leaks});
            },
            kLimit);
    }

    // Starts the window, types BIG and presses "OK !" (at 136,168, 75 by 25 pixels); waits until
    // rows arrive. The form's window id; empty when something failed.
    std::string start_load() {
        std::filesystem::remove(dir_ + "/kadry.db");
        start_window();
        std::string form;
        if (!wait_until([&] { return !(form = windows_titled("Form1")).empty(); })) return {};
        form = form.substr(0, form.find('\n'));
        if (tool({"xdotool", "windowactivate", "--sync", form}) != 0 ||
            tool({"xdotool", "type", "--delay", "20", "BIG"}) != 0 ||
            tool({"xdotool", "mousemove", "--window", form, "170", "180", "click", "1"}) != 0)
            return {};
        if (!wait_until([&] { return row_count(dir_ + "/kadry.db", "BIG").value_or(0) > 0; })) return {};
        return form;
    }

    // Waits for the load's end box and answers it with Enter; false when it did not come.
    bool answer_end_box() {
        std::string end_box;
        if (!wait_until([&] { return !(end_box = windows_titled("MIRTAL")).empty(); })) return false;
        end_box = end_box.substr(0, end_box.find('\n'));
        return tool({"xdotool", "windowactivate", "--sync", end_box}) == 0 && tool({"xdotool", "key", "Return"}) == 0;
    }

    std::string display_;
    std::string dir_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> window_manager_;
    std::unique_ptr<ChildProcess> window_;
};

// The number after `label` in a tool's output; 0 when there is none.
int number_after(const std::string &text, const std::string &label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + label.size());
}

// Through the title bar's close button, through wmctrl (the window manager's
// close of a window named by its title) and through the window manager's own
// key for closing a window (Alt+F4 in openbox).
TEST_F(WindowUnderX11, ACloseRequestDuringALoadClosesTheWindowAfterTheEndBox) {
    const struct {
        const char *way;
        std::function<std::vector<std::string>(const std::string &form)> request;
    } requests[] = {
        {"title bar's button",
         [this](const std::string &form) {
             // Openbox's theme puts it at the right end of the title bar, about
             // as wide as the bar is high; the pointer rests on it before the press.
             std::string geometry, extents;
             tool({"xwininfo", "-id", form}, &geometry);
             tool({"xprop", "-id", form, "_NET_FRAME_EXTENTS"}, &extents);
             const std::string sides = extents.substr(std::min(extents.find('='), extents.size()));
             const int right = number_after(sides, ","), top = number_after(sides.substr(sides.find(',') + 1), ",");
             const int x = number_after(geometry, "Absolute upper-left X:") + number_after(geometry, "Width:") +
                           right - top / 2 - 1;
             const int y = number_after(geometry, "Absolute upper-left Y:") - top / 2;
             return std::vector<std::string>{"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep",
                                             "0.3", "mousedown", "1", "sleep", "0.1", "mouseup", "1"};
         }},
        {"wmctrl", [](const std::string &) { return std::vector<std::string>{"wmctrl", "-c", "Form1"}; }},
        {"Alt+F4", [](const std::string &) { return std::vector<std::string>{"xdotool", "key", "alt+F4"}; }},
    };
    for (const auto &[way, request] : requests) {
        SCOPED_TRACE(way);
        const std::string form = start_load();
        ASSERT_FALSE(form.empty()) << "the load did not start";
        // The request, while the transfer goes on.
        ASSERT_EQ(tool(request(form)), 0);
        ASSERT_TRUE(wait_until([&] { return !windows_titled("MIRTAL").empty(); }));
        EXPECT_FALSE(windows_titled("Form1").empty()) << "the window closed before the end box was answered";
        ASSERT_TRUE(answer_end_box());

        const int status = window_->wait();
        EXPECT_FALSE(window_->timed_out()) << "the window stayed open after its load's end box";
        EXPECT_EQ(testsupport::exit_status(status), 0);
        EXPECT_EQ(row_count(dir_ + "/kadry.db", "BIG"), kRecords);
        window_.reset();
    }
}

}  // namespace

// The window manager's other messages to the window (WM_TAKE_FOCUS when it is activated, and the
// like) ask for no close: a window only activated and clicked during a load stays open after the
// end box, until it is closed.
TEST_F(WindowUnderX11, AWindowOnlyActivatedAndClickedDuringALoadStaysOpenAfterTheEndBox) {
    const std::string form = start_load();
    ASSERT_FALSE(form.empty()) << "the load did not start";
    ASSERT_EQ(tool({"xdotool", "windowactivate", "--sync", form}), 0);
    ASSERT_EQ(tool({"xdotool", "mousemove", "--window", form, "20", "20", "click", "1"}), 0);
    ASSERT_TRUE(answer_end_box());
    EXPECT_EQ(row_count(dir_ + "/kadry.db", "BIG"), kRecords);
    // A close taken from the queue after the box would end the window now; it is asked to close after a while.
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(windows_titled("Form1").empty()) << "the window closed without a close request";
    ASSERT_EQ(tool({"wmctrl", "-c", "Form1"}), 0);
    EXPECT_EQ(testsupport::exit_status(window_->wait()), 0);
    EXPECT_FALSE(window_->timed_out());
}
