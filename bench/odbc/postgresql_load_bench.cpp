// Load speed with --batch into a throw-away PostgreSQL that syncs every commit, against psql \copy and pgdbf piped into psql.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/odbc/bench_support.h"
#include "samples/kadr_table.h"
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
    "synced to disk, the server's default) and generates two cp866 tables of N records (default\n"
    "100000): a personnel table of 9 columns (about 5% marked deleted) and the KADR table of 13.\n"
    "Each round (default 5), interleaved, loads each table into a fresh table:\n"
    "  veskar-cli --batch N (default 1000) over the ODBC data source VESKAR_POSTGRESQL\n"
    "  the same with --exact, and with --encoding cp866\n"
    "  psql \\copy of the same rows (written once by \\copy ... TO from the first load), the server's COPY\n"
    "  pgdbf -s cp866 | psql, when pgdbf is installed (the personnel table only)\n"
    "Prints per table the median and range of the ratios of the rates: veskar-cli --batch over \\copy\n"
    "(and pgdbf), --exact and --encoding over the default load; and whether \\copy stored the same rows.\n";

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

void psql_command(const std::string &command) {
    if (run_program(Sandbox::psql({"-c", command}), {}, "psql.txt") != 0)
        throw std::runtime_error("psql failed: " + read_text("psql.txt"));
}

// The rows of the personnel table and a digest of their values, as the server gives them; a date as
// YYYYMMDD, as the loader stores it (a number) and as pgdbf's DATE prints without its dashes.
std::string personnel_contents() {
    const std::string out = "contents.txt";
    run_program(Sandbox::psql({"-A", "-t", "-c",
                               "SELECT COUNT(*), md5(string_agg(concat_ws('|', tabn, fam, ima, otch, dolg, oklad, staj, "
                               "COALESCE(replace(datr::text, '-', ''), 'NULL'), COALESCE(replace(datp::text, '-', ''), "
                               "'NULL')), '|' ORDER BY tabn)) FROM benchpg"}),
                {}, out);
    return read_text(out);
}

// The rows of any table and a digest of them, each row as its text.
std::string table_contents(const std::string &table) {
    const std::string out = "contents.txt";
    run_program(Sandbox::psql({"-A", "-t", "-c",
                               "SELECT COUNT(*), md5(string_agg(t::text, '|' ORDER BY t::text)) FROM " + table + " t"}),
                {}, out);
    return read_text(out);
}

double time_veskar(const std::string &table, int batch, const std::vector<std::string> &rules) {
    std::vector<std::string> args = {VESKAR_CLI, "--base", kDataSource, "--yes", "--batch", std::to_string(batch)};
    args.insert(args.end(), rules.begin(), rules.end());
    args.push_back(table);
    return seconds_of([&] {
        if (run_program(args, {}, "cli.txt") != 0) throw std::runtime_error("veskar-cli failed: " + read_text("cli.txt"));
    });
}

// \copy of `rows` into a fresh table shaped as `table`.
double time_copy(const std::string &table, const std::string &rows) {
    psql_command("DROP TABLE IF EXISTS copied; CREATE TABLE copied (LIKE " + table + ")");
    return seconds_of([&] { psql_command("\\copy copied FROM '" + rows + "'"); });
}

double time_pgdbf(const std::string &table) {
    return seconds_of([&] {
        if (bench::run_pipeline({"pgdbf", "-s", "cp866", table + ".dbf"}, Sandbox::psql(), "psql.txt") != 0)
            throw std::runtime_error("pgdbf | psql failed: " + read_text("psql.txt"));
    });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median and range of the ratios of rates (time of `other` over time of `ours`, round by round).
std::string ratios(const std::vector<double> &ours, const std::vector<double> &other) {
    std::vector<double> values;
    for (std::size_t i = 0; i < ours.size(); ++i) values.push_back(other[i] / ours[i]);
    char text[96];
    std::snprintf(text, sizeof text, "%.2f (%.2f - %.2f)", median(values), *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

struct Shape {
    std::string table;  // the file's name and the table's
    int columns;
    bool pgdbf;         // whether pgdbf reads it (character fields within 255)
    std::vector<double> batch, exact, encoding, copy, pgdbf_times;
    std::string stored, copied, by_pgdbf;
    long long rows = 0;
};

}  // namespace

int main(int argc, char **argv) {
    int records = 100000;
    int rounds = 5;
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
        {
            std::ofstream kadr("KADR.dbf", std::ios::binary | std::ios::trunc);
            samples::write_kadr(kadr, records);
        }
        const bool have_pgdbf = have_program("pgdbf");
        std::vector<Shape> shapes = {{kTable, 9, true, {}, {}, {}, {}, {}, {}, {}, {}, 0},
                                     {"KADR", 13, false, {}, {}, {}, {}, {}, {}, {}, {}, 0}};
        std::printf("tables: %d records each; server: PostgreSQL, every commit synced; %d interleaved rounds\n",
                    records, rounds);
        for (int round = 0; round < rounds; ++round) {
            for (Shape &shape : shapes) {
                shape.batch.push_back(time_veskar(shape.table, batch, {}));
                if (round == 0) {
                    shape.stored = table_contents(shape.table);
                    shape.rows = std::atoll(shape.stored.c_str());
                    psql_command("\\copy " + shape.table + " TO '" + work + "/" + shape.table + ".copy'");
                }
                shape.copy.push_back(time_copy(shape.table, work + "/" + shape.table + ".copy"));
                if (round == 0) shape.copied = table_contents("copied");
                shape.exact.push_back(time_veskar(shape.table, batch, {"--exact"}));
                shape.encoding.push_back(time_veskar(shape.table, batch, {"--encoding", "cp866"}));
                if (have_pgdbf && shape.pgdbf) {
                    const std::string ours = personnel_contents();
                    shape.pgdbf_times.push_back(time_pgdbf(shape.table));
                    if (round == 0) shape.by_pgdbf = personnel_contents() == ours ? "the same" : "other";
                }
            }
        }
        for (const Shape &shape : shapes) {
            std::printf("%s (%d columns, %lld rows):\n", shape.table.c_str(), shape.columns, shape.rows);
            std::printf("  veskar-cli --batch %d:   %8.0f records/s (median)\n", batch,
                        static_cast<double>(shape.rows) / median(shape.batch));
            std::printf("  psql \\copy:              %8.0f records/s (%s rows)\n",
                        static_cast<double>(shape.rows) / median(shape.copy),
                        shape.copied == shape.stored ? "the same" : "other");
            std::printf("  ratio --batch / \\copy:             %s\n", ratios(shape.batch, shape.copy).c_str());
            std::printf("  ratio --exact / default:           %s\n", ratios(shape.exact, shape.batch).c_str());
            std::printf("  ratio --encoding cp866 / default:  %s\n", ratios(shape.encoding, shape.batch).c_str());
            if (!shape.pgdbf_times.empty()) {
                std::printf("  ratio --batch / pgdbf | psql:      %s (%s values)\n",
                            ratios(shape.batch, shape.pgdbf_times).c_str(), shape.by_pgdbf.c_str());
            }
        }
        if (!have_pgdbf) std::printf("pgdbf: not available (install pgdbf)\n");
        if (chdir(VESKAR_SOURCE_DIR) != 0) throw std::runtime_error("cannot leave " + work);
        std::filesystem::remove_all(work);
    } catch (const std::exception &error) {
        std::cerr << "postgresql_load_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
