// Load speed with --batch into a throw-away PostgreSQL that syncs every commit, against pgdbf piped into psql.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/odbc/bench_support.h"
#include "tests/support/dbf_writer.h"

namespace {

using bench::read_text;
using bench::run_program;

constexpr const char *kTable = "BENCHPG";
constexpr const char *kDataSource = "VESKAR_POSTGRESQL";
constexpr const char *kScript = VESKAR_SOURCE_DIR "/scripts/postgresql-sandbox.sh";
constexpr const char *kDir = VESKAR_BENCH_SANDBOX;

const char *const kUsage =
    "usage: postgresql_load_bench [--records N] [--rounds N] [--batch N]\n"
    "\n"
    "Starts a throw-away PostgreSQL (scripts/postgresql-sandbox.sh start DIR --durable: every commit\n"
    "synced to disk, the server's default), generates a cp866 table of N records (default 100000,\n"
    "about 5% marked deleted) and loads it into a fresh table, each round:\n"
    "  veskar-cli   --batch N (default 1000) over the ODBC data source VESKAR_POSTGRESQL\n"
    "  pgdbf        pgdbf -s cp866 TABLE.dbf | psql, the server's COPY (needs the package pgdbf)\n"
    "Prints records per second of each (best of the rounds, default 3), whether both stored the\n"
    "same values, and the ratio (target >= 0.2).\n";

// The PostgreSQL of the run.
class Sandbox : public bench::ServerSandbox {
public:
    Sandbox() : ServerSandbox(kScript, kDir, "PostgreSQL") { setenv("PGPASSWORD", password().c_str(), 1); }

    // psql on the sandbox's socket, quiet and without the user's settings.
    static std::vector<std::string> psql(std::vector<std::string> extra = {}) {
        std::string socket = read_text(std::string(kDir) + "/socket-dir");
        while (!socket.empty() && socket.back() == '\n') socket.pop_back();
        if (socket.empty()) socket = std::string(kDir) + "/socket";
        std::vector<std::string> args = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", socket, "-U", "veskar",
                                         "veskar"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

bool have_program(const char *name) {
    return run_program({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}) == 0;
}

template <typename Work>
double seconds_of(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The rows of the table and a digest of their values, as the server gives them; a date as
// YYYYMMDD, as the loader stores it (a number) and as pgdbf's DATE prints without its dashes.
std::string table_contents() {
    const std::string out = "contents.txt";
    run_program(Sandbox::psql({"-A", "-t", "-c",
                               "SELECT COUNT(*), md5(string_agg(concat_ws('|', tabn, fam, ima, otch, dolg, oklad, staj, "
                               "COALESCE(replace(datr::text, '-', ''), 'NULL'), COALESCE(replace(datp::text, '-', ''), "
                               "'NULL')), '|' ORDER BY tabn)) FROM benchpg"}),
                {}, out);
    return read_text(out);
}

double time_veskar(int batch) {
    return seconds_of([&] {
        if (run_program({VESKAR_CLI, "--base", kDataSource, "--yes", "--batch", std::to_string(batch), kTable}, {},
                        "cli.txt") != 0)
            throw std::runtime_error("veskar-cli failed: " + read_text("cli.txt"));
    });
}

double time_pgdbf() {
    return seconds_of([] {
        if (bench::run_pipeline({"pgdbf", "-s", "cp866", std::string(kTable) + ".dbf"}, Sandbox::psql(), "psql.txt") != 0)
            throw std::runtime_error("pgdbf | psql failed: " + read_text("psql.txt"));
    });
}

}  // namespace

int main(int argc, char **argv) {
    int records = 100000;
    int rounds = 3;
    int batch = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if ((arg == "--records" || arg == "--rounds" || arg == "--batch") && i + 1 < argc) {
            (arg == "--records" ? records : arg == "--rounds" ? rounds : batch) = std::max(1, std::atoi(argv[++i]));
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    try {
        Sandbox sandbox;
        const std::string work = testsupport::make_temp_dir("postgresql-bench");
        if (chdir(work.c_str()) != 0) throw std::runtime_error("cannot enter " + work);
        // pgdbf reads a character field by its length byte alone: the long field stays within 255.
        bench::write_personnel_table(std::string(kTable) + ".dbf", records, 200);
        const bool have_pgdbf = have_program("pgdbf");
        std::printf("table: %d records; server: PostgreSQL, every commit synced; best of %d rounds\n", records, rounds);
        double ours = 1e30, theirs = 1e30;
        std::string stored, stored_by_pgdbf;
        for (int round = 0; round < rounds; ++round) {
            const double ours_now = time_veskar(batch);
            stored = table_contents();
            ours = std::min(ours, ours_now);
            std::printf("round %d: veskar-cli --batch %d %.3f s", round + 1, batch, ours_now);
            if (have_pgdbf) {
                const double theirs_now = time_pgdbf();
                stored_by_pgdbf = table_contents();
                theirs = std::min(theirs, theirs_now);
                std::printf(", pgdbf | psql %.3f s", theirs_now);
            }
            std::printf("\n");
        }
        const long long rows = std::atoll(stored.c_str());
        std::printf("veskar-cli --batch %d: %8.0f records/s\n", batch, static_cast<double>(rows) / ours);
        if (have_pgdbf) {
            std::printf("pgdbf | psql:          %8.0f records/s (%s values)\n", static_cast<double>(rows) / theirs,
                        stored_by_pgdbf == stored ? "the same" : "other");
            std::printf("ratio veskar-cli --batch %d / pgdbf | psql: %.2f (target >= 0.2)\n", batch, theirs / ours);
        } else {
            std::printf("pgdbf: not available (install pgdbf)\n");
        }
        if (chdir(VESKAR_SOURCE_DIR) != 0) throw std::runtime_error("cannot leave " + work);
        std::filesystem::remove_all(work);
    } catch (const std::exception &error) {
        std::cerr << "postgresql_load_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
