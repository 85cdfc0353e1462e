// A load killed from outside: the file stays consistent and keeps every row older than the commit age.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/ado.h"
#include "tests/platform/ado_test_support.h"
#include "tests/support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCommitAge = std::chrono::milliseconds(100);
// Room for scheduling and for the commit itself on a loaded machine.
constexpr auto kMargin = std::chrono::milliseconds(300);
constexpr auto kRunFor = std::chrono::milliseconds(900);

// What the child tells after a statement returned: the row and when.
struct Report {
    long row;
    long long at_ns;
};

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The child: one insert per row, a report every few rows; with `stall_at`
// it stops sending after that row and waits to be killed.
[[noreturn]] void stream_rows(const std::string &path, int report_fd, long stall_at) {
    try {
        ado::TADOConnection connection;
        ado_test::open_file(connection, path);
        ado::TADOQuery query(connection);
        ado_test::exec(query, "CREATE TABLE KADR (TABN NUMBER(10),FAM VARCHAR(40))");
        for (long row = 1; row < 100'000'000; ++row) {
            ado_test::exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (" + std::to_string(row) +
                                      ",'Петренко Галина Ивановна')");
            if (row % 16 == 0 || row == stall_at) {
                Report report{row, now_ns()};
                if (write(report_fd, &report, sizeof report) != sizeof report) _exit(2);
            }
            if (row == stall_at) {
                while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "child: %s\n", error.what());
    }
    _exit(1);
}

// The parent's end of the pipe, read in whole reports.
class ReportPipe {
public:
    explicit ReportPipe(int fd) : fd_(fd) {}
    ~ReportPipe() { close(fd_); }
    ReportPipe(const ReportPipe &) = delete;
    ReportPipe &operator=(const ReportPipe &) = delete;

    // Reads until `until` or the end of the pipe; with `first_only`, only
    // until at least one report came.
    void collect(std::vector<Report> &reports, Clock::time_point until, bool first_only = false) {
        while (!(first_only && !reports.empty())) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd readable{fd_, POLLIN, 0};
            if (poll(&readable, 1, int(std::max<long long>(left, 0))) <= 0) return;
            char buffer[4096];
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) return;
            pending_.append(buffer, std::size_t(got));
            while (pending_.size() >= sizeof(Report)) {
                Report report;
                std::memcpy(&report, pending_.data(), sizeof report);
                pending_.erase(0, sizeof report);
                reports.push_back(report);
            }
        }
    }

private:
    int fd_;
    std::string pending_;
};

class KilledLoad : public testing::TestWithParam<long> {};

TEST_P(KilledLoad, FileIsConsistentAndHoldsEveryRowOlderThanTheCommitAge) {
    ado_test::ScratchDir dir;
    std::string path = dir.file("load.db");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child is killed here long before its limit; the limit only bounds a failing test.
    testsupport::ChildProcess child([&] {
        close(fds[0]);
        stream_rows(path, fds[1], GetParam());
    }, std::chrono::seconds(60));
    ASSERT_GE(child.pid(), 0);
    close(fds[1]);
    ReportPipe pipe_end(fds[0]);

    std::vector<Report> reports;
    pipe_end.collect(reports, Clock::now() + std::chrono::seconds(30), true);
    ASSERT_FALSE(reports.empty()) << "the child sent nothing";
    pipe_end.collect(reports, Clock::now() + kRunFor);
    long long killed_at = now_ns();
    child.kill_group();
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    pipe_end.collect(reports, Clock::now());

    EXPECT_EQ(ado_test::read_value(path, "PRAGMA integrity_check"), "ok");
    long rows = ado_test::count_rows(path, "KADR");
    EXPECT_EQ(ado_test::read_value(path, "SELECT coalesce(max(TABN), 0) FROM KADR"), std::to_string(rows))
        << "the rows kept are not the first ones sent";

    long long cutoff = killed_at - std::chrono::nanoseconds(kCommitAge + kMargin).count();
    long must_have = 0;
    for (const Report &report : reports) {
        if (report.at_ns < cutoff) must_have = std::max(must_have, report.row);
    }
    ASSERT_GT(must_have, 0) << "no row was old enough to check";
    EXPECT_GE(rows, must_have) << "rows sent more than " << (kCommitAge + kMargin).count()
                               << " ms before the kill are missing";
    if (GetParam() > 0) {
        EXPECT_EQ(rows, GetParam());
    }
}

// 0: rows stream until the kill; otherwise the load stalls after that row.
INSTANTIATE_TEST_SUITE_P(Streaming, KilledLoad, testing::Values(0L));
INSTANTIATE_TEST_SUITE_P(Stalled, KilledLoad, testing::Values(300L));

}  // namespace
