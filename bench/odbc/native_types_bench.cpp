// Load speed of --native-types against the default load of the same table, on SQLite, MariaDB and
// PostgreSQL, in one run; and the time --indexes spends building an index, apart.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/odbc/bench_support.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/index_builder.h"

namespace {

using bench::read_text;
using bench::run_program;

// Compares two loads of one generated table, with and without --native-types, by timing whole
// veskar-cli runs. main picks the server by name, starts its sandbox if it has one, and moves into
// a temporary folder where the table, the SQLite file and the command's output are kept under
// relative names. After one untimed load, each round times both variants through time_load and
// keeps their ratio. When the rounds are done it builds an index and times a single load with
// --indexes.
constexpr const char *kTable = "BENCHNT";

const char *const kUsage =
    "usage: native_types_bench --server sqlite|mariadb|postgresql [--records N] [--rounds N] [--batch N]\n"
    "\n"
    "Generates a cp866 personnel table of N records (default 100000; numbers, texts, dates, some\n"
    "empty) and loads it into a fresh table, each round, with the same options (on a server\n"
    "--batch N, default 1000) but for the one compared:\n"
    "  default          the window's value rules and column types\n"
    "  --native-types   the server's own types, the values as the database keeps them\n"
    "MariaDB and PostgreSQL are throw-away servers (scripts/*-sandbox.sh start DIR --durable).\n"
    "Prints each round (default 5) and its ratio, records per second of each (the median round's and\n"
    "the best) and the median and range of the rounds' ratios (target >= 0.9),\n"
    "then one load with --indexes over an index of TABN+FAM and the seconds the index took.\n";

// One row of the table in main; `name` is what --server is compared with.
struct Server {
    std::string name;
    std::string base;    // --base
    std::string script;  // the sandbox script; empty for SQLite
};

// Wall time of `work`; an exception from it passes through and no time is returned.
template <typename Work>
double seconds_of(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time covers the whole process, its start and connection included. The table name goes last,
// after the options, and is found in the current folder.
double time_load(const Server &server, std::vector<std::string> options) {
    std::vector<std::string> arguments = {VESKAR_CLI, "--base", server.base, "--yes"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(kTable);
    return seconds_of([&] {
        // The command's output is overwritten by each run, so the message carries that of the run
        // that failed.
        if (run_program(arguments, {}, "cli.txt") != 0) throw std::runtime_error("veskar-cli failed: " + read_text("cli.txt"));
    });
}

// Takes a copy, so sorting leaves the caller's rounds in order. `values` must not be empty; main
// ensures that by raising --rounds to at least 1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count averages the two middle values: 0.8, 0.9, 1.0 and 1.2 give 0.95.
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    int records = 100000, rounds = 5, batch = 1000;
    std::string kind;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--server" && i + 1 < argc) {
            kind = argv[++i];
        } else if ((arg == "--records" || arg == "--rounds" || arg == "--batch") && i + 1 < argc) {
            (arg == "--records" ? records : arg == "--rounds" ? rounds : batch) = std::max(1, std::atoi(argv[++i]));
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    const std::vector<Server> servers = {
        {"sqlite", "bench.db", ""},
        {"mariadb", "VESKAR_MARIADB", VESKAR_SOURCE_DIR "/scripts/mariadb-sandbox.sh"},
        {"postgresql", "VESKAR_POSTGRESQL", VESKAR_SOURCE_DIR "/scripts/postgresql-sandbox.sh"},
    };
    // An unknown name, or no --server at all, ends at servers.end() and prints the usage.
    const auto server = std::find_if(servers.begin(), servers.end(), [&](const Server &s) { return s.name == kind; });
    if (server == servers.end()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        // Declared outside the `if` so that the server lives to the end of the try block. For
        // SQLite it stays null, and VESKAR_UID is set by hand because no sandbox does it.
        std::unique_ptr<bench::ServerSandbox> sandbox;
        if (!server->script.empty())
            sandbox = std::make_unique<bench::ServerSandbox>(server->script, VESKAR_BENCH_DIR "/sandbox-native-" + kind,
                                                             kind);
        else
            setenv("VESKAR_UID", "bench/bench", 1);
        const std::string work = testsupport::make_temp_dir("native-types-bench");
        // Must come before the table is written and loaded: its name, bench.db, cli.txt and r.csv
        // are all relative to this folder.
        if (chdir(work.c_str()) != 0) throw std::runtime_error("cannot enter " + work);
        bench::write_personnel_table(std::string(kTable) + ".dbf", records, 200);
        // SQLite gets no --batch, so there the option has no effect on either variant.
        const std::vector<std::string> common =
            server->script.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--batch", std::to_string(batch)};
        std::vector<std::string> native = common;
        native.push_back("--native-types");
        std::printf("table: %d records; server: %s; %d rounds\n", records, kind.c_str(), rounds);
        // Untimed: every timed load then replaces a table of the same rows, as the first would not.
        time_load(*server, common);
        std::vector<double> plain, own, ratios;
        for (int round = 0; round < rounds; ++round) {
            // Alternated within a round, so that a busy spell of the machine slows both alike.
            plain.push_back(time_load(*server, common));
            own.push_back(time_load(*server, native));
            // Default time over native time is the native speed relative to the default: 2.0 s
            // against 2.5 s gives 0.80, a slower native load.
            ratios.push_back(plain.back() / own.back());
            std::printf("round %d: default %.3f s, --native-types %.3f s, ratio %.2f\n", round + 1, plain.back(),
                        own.back(), ratios.back());
        }
        // The median time gives the typical rate and the shortest time the best one, since a rate
        // falls as the time grows.
        std::printf("default:        %8.0f records/s (median; best %.0f)\n", records / median(plain),
                    records / *std::min_element(plain.begin(), plain.end()));
        std::printf("--native-types: %8.0f records/s (median; best %.0f)\n", records / median(own),
                    records / *std::min_element(own.begin(), own.end()));
        std::printf("ratio --native-types / default: median %.2f, rounds %.2f to %.2f (target >= 0.9)\n",
                    median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));

        // Built only now, so the timed rounds ran with no index file beside the table.
        if (!testsupport::build_index(work, kTable, "TABFAM", "TABN+FAM")) throw std::runtime_error("no index built");
        std::vector<std::string> indexed = native;
        // Added to the native options, so this load differs from the timed ones by the index and
        // the report alone.
        indexed.insert(indexed.end(), {"--indexes", "--report", "r.csv"});
        const double whole = time_load(*server, indexed);
        const std::string report = read_text("r.csv");
        // Skips the report's first line. If there is no line feed, find gives npos, the +1 wraps
        // to 0 and the whole text is printed.
        std::printf("--native-types --indexes: %.3f s in all; the report's line: %s", whole,
                    report.substr(report.find('\n') + 1).c_str());
        // Leaves the folder before deleting it; the sandbox is stopped after this, at the end of
        // the block, and should not run from a folder that is gone.
        if (chdir(VESKAR_SOURCE_DIR) != 0) throw std::runtime_error("cannot leave " + work);
        std::filesystem::remove_all(work);
    } catch (const std::exception &error) {
        std::cerr << "native_types_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
