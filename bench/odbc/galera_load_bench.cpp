// Several loaders on a 3-node Galera cluster: one loader per node against all loaders on one node.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/odbc/bench_support.h"
#include "platform/ado.h"

namespace {

// Times one set of generated DBF tables loaded by three concurrent veskar-cli processes, either
// spread over the cluster's nodes or all pointed at node 1. main checks the options, starts the
// cluster, writes the tables once and then calls time_loaders for both layouts in each round.
// time_loaders has clear_tables empty the database before its clock starts, runs one thread per
// process and returns the wall time until the last of them ends. The lowest time of each layout
// goes into the printed ratio.
const char *const kUsage =
    "usage: galera_load_bench [--tables N] [--records N] [--rounds N] [--jobs N]\n"
    "\n"
    "Starts a throw-away 3-node MariaDB Galera cluster (scripts/galera-sandbox.sh start DIR),\n"
    "generates N cp866 tables (default 12) of about N records each (default 20000), and loads them\n"
    "per round twice, each time from scratch, by three veskar-cli processes running the several-machines\n"
    "recipe (--yes --skip-loaded --skip-locked --jobs N, default 2), each from its own place in the list:\n"
    "  per node   loader 1 on node 1, loader 2 on node 2, loader 3 on node 3\n"
    "  one node   all three loaders on node 1\n"
    "Prints the best time of each over the rounds (default 3) and the ratio of the speeds, per node\n"
    "to one node (target >= 0.9).\n";

// Has to equal the length of the node lists main passes, since time_loaders indexes `nodes` with
// it unchecked.
constexpr int kLoaders = 3;

// Nodes count from 1, so node 2 gives VESKAR_GALERA_2.
std::string node_source(int node) { return "VESKAR_GALERA_" + std::to_string(node); }

// Pads to two digits: 7 gives GBENCH07, 12 gives GBENCH12. File names, loader arguments and DROP
// statements all come from here and have to agree.
std::string table_name(int t) { return "GBENCH" + std::string(t < 10 ? "0" : "") + std::to_string(t); }

// Every table of the run, the journal and the claims dropped, through node 1.
void clear_tables(int tables) {
    ado::TADOConnection connection;
    // The password is quoted because a bare `;` inside it would end the value early.
    connection.ConnectionString = "Provider=MSDAORA.1;Password=" +
                                  ado::QuoteConnectionValue(bench::ServerSandbox::password()) +
                                  ";User ID=veskar;Data Source=" + node_source(1);
    connection.Open();
    ado::TADOQuery query(connection);
    // Left in place, these two would let --skip-loaded and --skip-locked pass over tables of the
    // previous run, and the next timing would measure skipped work.
    std::vector<std::string> names = {"VESKAR_LOADS", "VESKAR_CLAIMS"};
    for (int t = 1; t <= tables; ++t) names.push_back(table_name(t));
    for (const std::string &name : names) {
        query.SQL.Clear();
        // IF EXISTS covers the first call, before a loader has created anything. Galera replicates
        // the DROP, so one node is enough.
        query.SQL.Add("DROP TABLE IF EXISTS " + name);
        query.ExecSQL();
    }
    connection.Close();
}

// The seconds three loaders take, loader i on node `nodes[i]`; exits when one fails.
double time_loaders(const std::vector<int> &nodes, int tables, int jobs, const std::string &folder) {
    clear_tables(tables);
    // The clock starts after the drops, so only the loaders' own run is timed.
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> loaders;
    // Sized before the threads start; each thread writes its own element, and main's thread reads
    // them after the joins, so no lock is needed.
    std::vector<int> status(kLoaders, 0);
    for (int loader = 0; loader < kLoaders; ++loader) {
        // `loader` is captured by value because the loop changes it while threads run; the rest is
        // captured by reference and outlives them thanks to the joins below.
        loaders.emplace_back([&, loader] {
            std::vector<std::string> args = {VESKAR_CLI, "--base", node_source(nodes[static_cast<std::size_t>(loader)]),
                                             "--yes", "--skip-loaded", "--skip-locked", "--jobs",
                                             std::to_string(jobs)};
            // Each loader gets the whole list, rotated by a third. With 12 tables the offsets are
            // 0, 4 and 8, so they begin at GBENCH01, GBENCH05 and GBENCH09. Multiplying before
            // dividing keeps the spread for other counts: 5 tables give 0, 1 and 3.
            for (int t = 0; t < tables; ++t)
                args.push_back(folder + "/" + table_name((t + loader * tables / kLoaders) % tables + 1) + ".dbf");
            status[static_cast<std::size_t>(loader)] = bench::run_program(args, {}, "/dev/null");
        });
    }
    for (std::thread &loader : loaders) loader.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (int loader = 0; loader < kLoaders; ++loader) {
        if (status[static_cast<std::size_t>(loader)] != 0) {
            std::fprintf(stderr, "galera_load_bench: loader %d ended with %d\n", loader + 1,
                         status[static_cast<std::size_t>(loader)]);
            // exit() skips the destructors of main's locals; the sandbox is stopped on this path
            // too, as its class promises.
            std::exit(1);
        }
    }
    return seconds;
}

}  // namespace

int main(int argc, char **argv) {
    int tables = 12, records = 20000, rounds = 3, jobs = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--tables" || arg == "--records" || arg == "--rounds" || arg == "--jobs") && i + 1 < argc) {
            (arg == "--tables" ? tables : arg == "--records" ? records : arg == "--rounds" ? rounds : jobs) =
                std::atoi(argv[++i]);
        } else {
            std::fputs(kUsage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    // Text that is not a number becomes 0 in atoi and is turned away here, before a cluster is
    // started.
    if (tables < 1 || records < 1 || rounds < 1 || jobs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = VESKAR_BENCH_SANDBOX;
    bench::ServerSandbox cluster(VESKAR_SOURCE_DIR "/scripts/galera-sandbox.sh", dir, "the Galera cluster");
    const std::string folder = dir + "/tables";
    std::filesystem::create_directories(folder);
    // Written once and read by every round. Sizes differ on purpose of the formula: with the
    // defaults, table 1 has 20500 records and table 12 has 26000.
    for (int t = 1; t <= tables; ++t)
        bench::write_personnel_table(folder + "/" + table_name(t) + ".dbf", records + 500 * t);

    // Larger than any real time, so the first round always replaces it.
    double per_node = 1e300, one_node = 1e300;
    for (int round = 0; round < rounds; ++round) {
        per_node = std::min(per_node, time_loaders({1, 2, 3}, tables, jobs, folder));
        one_node = std::min(one_node, time_loaders({1, 1, 1}, tables, jobs, folder));
    }
    std::printf("%d tables of about %d records, 3 loaders with --jobs %d, best of %d rounds:\n", tables, records, jobs,
                rounds);
    std::printf("  one loader per node  %.2f s\n  all on one node      %.2f s\n", per_node, one_node);
    // Times are divided the other way round to give a ratio of speeds: 30 s on one node against 25
    // s per node prints 1.20.
    std::printf("ratio per node / one node: %.2f (target >= 0.9)\n", one_node / per_node);
    return 0;
}
