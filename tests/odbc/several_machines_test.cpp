// Several loaders on one migration (--skip-locked, --skip-loaded, --jobs): on a 3-node Galera cluster (a
// loader per node), on PostgreSQL and on MariaDB each table loads exactly once and every journal row is true.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"

namespace {

// The servers, each with the data source of each of the three loaders.
struct Machines {
    const char *name;
    std::vector<std::string> sources;
};

const Machines kMachines[] = {
    {"Galera", {"VESKAR_GALERA_1", "VESKAR_GALERA_2", "VESKAR_GALERA_3"}},
    {"PostgreSql", {odbctest::kPostgreSql, odbctest::kPostgreSql, odbctest::kPostgreSql}},
    {"MariaDb", {odbctest::kMariaDb, odbctest::kMariaDb, odbctest::kMariaDb}},
};

constexpr int kTables = 12;

int occurrences(const std::string &text, const std::string &part) {
    int found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// The state and parent of process `pid` from /proc ("PID (NAME) STATE PPID ...", the name read
// to its last ')', as it may hold blanks); nothing once it is gone.
std::optional<std::pair<char, long>> state_and_parent(const std::string &pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const std::size_t name_end = line.rfind(')');
    char state = 0;
    long parent = 0;
    if (name_end == std::string::npos || std::sscanf(line.c_str() + name_end + 1, " %c %ld", &state, &parent) != 2)
        return std::nullopt;
    return std::make_pair(state, parent);
}

// Whether `pid` runs (a process that ended and was not reaped yet does not).
bool running(pid_t pid) {
    const auto process = state_and_parent(std::to_string(pid));
    return process && process->first != 'Z';
}

// The running processes whose parent is `parent` (a --jobs run's loads, each in a session of its own).
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto process = state_and_parent(name);
        if (process && process->first != 'Z' && process->second == parent)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

class SeveralMachines : public odbctest::OdbcCliTest, public testing::WithParamInterface<Machines> {
protected:
    static void SetUpTestSuite() { odbctest::use_galera_data_sources(); }

    void SetUp() override {
        OdbcCliTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const std::string &source : GetParam().sources) ODBC_SERVER_OR_SKIP(source);
        env_["VESKAR_UID"] = odbctest::user_and_password(source(0));
        for (const char *table : {"VESKAR_LOADS", "VESKAR_CLAIMS"}) odbctest::run(source(0), drop(table));
    }

    const std::string &source(std::size_t loader) const { return GetParam().sources[loader]; }
    static std::string drop(const std::string &table) { return "DROP TABLE IF EXISTS " + table; }

    // MACHnn.dbf (write_numbered_table), its table dropped; gives the live records.
    int write_table(const std::string &name, int records) {
        odbctest::run(source(0), drop(name));
        return odbctest::write_numbered_table(dir_ + "/" + name + ".dbf", name, records);
    }

    // The twelve tables, `records` records and more in each.
    std::map<std::string, int> write_tables(int records) {
        std::map<std::string, int> live;
        for (int t = 1; t <= kTables; ++t) {
            const std::string name = "MACH" + std::string(t < 10 ? "0" : "") + std::to_string(t);
            live[name] = write_table(name, records + 50 * t);
        }
        return live;
    }

    long long count(const std::string &query, std::size_t loader = 0) const {
        return std::atoll(odbctest::fetch(source(loader), query)[0][0].value_or("-1").c_str());
    }

    // Loader `loader` on its own data source over the tables, from its own place in their order.
    pid_t start_loader(std::size_t loader, const std::vector<std::string> &options,
                       const std::map<std::string, int> &live) {
        std::vector<std::string> arguments = {"--base", source(loader), "--yes"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<std::string> tables;
        for (const auto &[table, rows] : live) tables.push_back(table);
        for (std::size_t i = 0; i < tables.size(); ++i) arguments.push_back(tables[(i + 4 * loader) % tables.size()]);
        const std::string out = output(loader, ".out"), err = output(loader, ".err");
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const pid_t child = spawn(arguments, out_fd, err_fd);
        close(out_fd);
        close(err_fd);
        return child;
    }

    std::string output(std::size_t loader, const char *kind) const {
        return dir_ + "/.loader" + std::to_string(loader) + kind;
    }
    std::string outputs(const char *kind) const {
        std::string all = "\n";  // every line of a loader starts after a line feed
        for (std::size_t loader = 0; loader < 3; ++loader) all += testsupport::read_file(output(loader, kind));
        return all;
    }

    // Every table whole and loaded once, its journal row true, no claim left: asked
    // of the first `loaders` loaders' data sources (the nodes still running).
    void expect_each_table_once(const std::map<std::string, int> &live, std::size_t loaders = 3) {
        const std::string out = outputs(".out");
        for (const auto &[table, rows] : live) {
            EXPECT_EQ(count("SELECT COUNT(*) FROM " + table, 1), rows) << table;
            EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT DISTINCT * FROM " + table + ") d", loaders - 1), rows)
                << table;
            EXPECT_EQ(count("SELECT COUNT(*) FROM VESKAR_LOADS WHERE TARGET_TABLE = '" + table +
                            "' AND ROWS_LOADED = " + std::to_string(rows)),
                      1)
                << table;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM VESKAR_LOADS"), kTables) << out;
        EXPECT_EQ(count("SELECT COUNT(*) FROM VESKAR_CLAIMS"), 0);
    }
};

// The several-machines recipe, three rounds: every table once, every journal row true, every loader 0.
TEST_P(SeveralMachines, ThreeLoadersOverTwelveTablesLoadEachOnceAndAllEndZero) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const char *table : {"VESKAR_LOADS", "VESKAR_CLAIMS"}) odbctest::run(source(0), drop(table));
        const std::map<std::string, int> live = write_tables(300 + 200 * round);
        for (std::size_t loader = 0; loader < 3; ++loader) {
            std::remove(output(loader, ".out").c_str());
            std::remove(output(loader, ".err").c_str());
        }
        std::vector<pid_t> loaders;
        for (std::size_t loader = 0; loader < 3; ++loader)
            loaders.push_back(start_loader(loader, {"--jobs", "4", "--skip-loaded", "--skip-locked"}, live));
        for (std::size_t loader = 0; loader < 3; ++loader)
            EXPECT_EQ(wait_for(loaders[loader]), 0) << testsupport::read_file(output(loader, ".err"));
        const std::string out = outputs(".out");
        for (const auto &[table, rows] : live)
            EXPECT_EQ(occurrences(out, "\n" + table + ": " + std::to_string(rows) + " records loaded"), 1)
                << table << out;
        // A skipped table names who loads or loaded it.
        EXPECT_EQ(occurrences(out, ": skipped: "), occurrences(out, ": skipped: being loaded by ") +
                                                        occurrences(out, " before (VESKAR_LOADS, by "))
            << out;
        expect_each_table_once(live);
    }
}

// A machine lost mid-run (on the cluster its node, elsewhere its loader), then a rerun of the
// recipe: the lost loader's claims are taken over and every table ends whole, once.
TEST_P(SeveralMachines, AMachineLostMidRunThenARerunLoadsEveryTableOnce) {
    const bool cluster = odbctest::is_galera(source(2));
    const std::map<std::string, int> live = write_tables(8000);
    std::vector<pid_t> loaders;
    for (std::size_t loader = 0; loader < 3; ++loader)
        loaders.push_back(start_loader(loader, {"--jobs", "2", "--skip-loaded", "--skip-locked"}, live));
    // Lost once it has loaded a table whole, while it loads others. Left running while its node is
    // killed, it could finish its last tables first and end 0; so its run and loads are frozen
    // before the machine is lost, and go on after it.
    const auto loaded_one = [this] {
        return testsupport::read_file(output(2, ".out")).find(" records loaded") != std::string::npos;
    };
    for (int wait = 0; wait < 1200 && !loaded_one(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(loaded_one()) << testsupport::read_file(output(2, ".err"));
    kill(loaders[2], SIGSTOP);  // pending, it lets the run fork no further load
    const std::vector<pid_t> loading = children_of(loaders[2]);
    for (const pid_t load : loading) kill(load, SIGSTOP);
    const std::string kill_node = std::string(VESKAR_GALERA_SCRIPT) + " kill " + odbctest::galera_sandbox_dir() + " 3";
    const int lost = loading.empty() ? 0 : cluster ? std::system(kill_node.c_str()) : kill(loaders[2], SIGKILL);
    // Their connections gone, or their run, the loads end as they would have.
    kill(loaders[2], SIGCONT);
    for (const pid_t load : loading) kill(load, SIGCONT);
    ASSERT_FALSE(loading.empty()) << "the third loader was no longer loading";
    ASSERT_EQ(lost, 0);
    // A lost machine's loads are gone before the rerun: one still ending holds its claim, and
    // the rerun rightly skips its table.
    const auto still_loading = [&loading] {
        return std::any_of(loading.begin(), loading.end(), running);
    };
    for (int wait = 0; wait < 2400 && still_loading(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_FALSE(still_loading()) << "the lost loader's loads did not end";
    for (std::size_t loader = 0; loader < 3; ++loader) {
        const int status = wait_for(loaders[loader]);
        // The lost one was still loading: it did not end well.
        if (loader < 2) {
            EXPECT_EQ(status, 0) << testsupport::read_file(output(loader, ".err"));
        } else {
            EXPECT_NE(status, 0) << testsupport::read_file(output(loader, ".out"));
        }
    }
    // The rerun, from the machines left.
    std::vector<pid_t> rerun;
    for (std::size_t loader = 0; loader < 2; ++loader)
        rerun.push_back(start_loader(loader, {"--jobs", "2", "--skip-loaded", "--skip-locked"}, live));
    for (std::size_t loader = 0; loader < 2; ++loader)
        EXPECT_EQ(wait_for(rerun[loader]), 0) << testsupport::read_file(output(loader, ".err"));
    expect_each_table_once(live, 2);
    if (cluster) {
        EXPECT_EQ(std::system((std::string(VESKAR_GALERA_SCRIPT) + " rejoin " + odbctest::galera_sandbox_dir() + " 3").c_str()),
                  0);
    }
}

// Three replaces of one table at once: one loads at a time, the others wait; no row twice.
TEST_P(SeveralMachines, ThreeReplacesOfOneTableAtOnceNeverLoadARowTwice) {
    const int live = write_table("MACHONE", 6000);
    std::map<std::string, int> one = {{"MACHONE", live}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> loaders;
        for (std::size_t loader = 0; loader < 3; ++loader) loaders.push_back(start_loader(loader, {}, one));
        for (std::size_t loader = 0; loader < 3; ++loader)
            EXPECT_EQ(wait_for(loaders[loader]), 0) << testsupport::read_file(output(loader, ".err"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM MACHONE", 1), live);
        EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT DISTINCT * FROM MACHONE) d", 2), live);
    }
    EXPECT_EQ(occurrences(outputs(".out"), "\nMACHONE: " + std::to_string(live) + " records loaded"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VESKAR_CLAIMS"), 0);
}

// Another machine's claim: skipped with --skip-locked, else waited for; taken over, named, once stale.
TEST_P(SeveralMachines, AClaimIsSkippedOrWaitedForAndTakenOverOnceStale) {
    const int live = write_table("MACHCLAIM", 500);
    ASSERT_EQ(run({"--base", source(0), "--yes", "MACHCLAIM"}).status, 0);  // makes the claims' table
    const long long now = static_cast<long long>(std::time(nullptr));
    odbctest::run(source(0), "INSERT INTO VESKAR_CLAIMS (TARGET_TABLE,CLAIM_TOKEN,HOLDER_HOST,HOLDER_PROCESS,"
                             "STARTED_AT,HEARTBEAT_AT) VALUES ('MACHCLAIM','elsewhere','far-away',7,"
                             "'2027-01-01T00:00:00Z'," + std::to_string(now + 3600) + ")");
    const apptest::CliRun skipped = run({"--base", source(1), "--yes", "--skip-locked", "MACHCLAIM"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.out.find("MACHCLAIM: skipped: being loaded by far-away, process 7, since 2027-01-01T00:00:00Z\n"),
              std::string::npos)
        << skipped.out;

    // Its heartbeat stops now: a load waits, then takes it over.
    odbctest::run(source(0), "UPDATE VESKAR_CLAIMS SET HEARTBEAT_AT=" + std::to_string(now) +
                                 " WHERE TARGET_TABLE='MACHCLAIM'");
    const apptest::CliRun waited = run({"--base", source(2), "--yes", "--claim-stale", "2", "MACHCLAIM"});
    EXPECT_EQ(waited.status, 0) << waited.err;
    const std::string holder = "far-away, process 7, since 2027-01-01T00:00:00Z";
    EXPECT_NE(waited.err.find("MACHCLAIM: waiting: being loaded by " + holder), std::string::npos) << waited.err;
    EXPECT_NE(waited.err.find("MACHCLAIM: the claim of " + holder + " had gone stale"), std::string::npos)
        << waited.err;
    EXPECT_NE(waited.out.find("MACHCLAIM: " + std::to_string(live) + " records loaded"), std::string::npos)
        << waited.out;
    EXPECT_EQ(count("SELECT COUNT(*) FROM VESKAR_CLAIMS"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, SeveralMachines, testing::ValuesIn(kMachines),
                         [](const testing::TestParamInfo<Machines> &machines) { return std::string(machines.param.name); });

}  // namespace
