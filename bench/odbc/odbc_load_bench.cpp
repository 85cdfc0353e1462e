// Load speed over ODBC into a throw-away MariaDB that syncs every commit, against the same statements
// replayed with the mariadb client and against the server's own bulk load of the same rows.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "app/load/insert_statement.h"
#include "app/load/prepare.h"
#include "app/load/query_statements.h"
#include "app/load/transfer.h"
#include "app/load/workflow.h"
#include "bench/odbc/bench_support.h"
#include "boxes/winuser.h"
#include "dbf/dbf.h"
#include "platform/ado.h"
#include "platform/ado_codepage.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/silent_side.h"

namespace {

using bench::read_text;
using bench::run_program;

// Loads the same rows by several routes into a table made anew each time and compares their
// speeds. main starts the server, enters a temporary folder, generates the table and has
// write_statements build the insert statements that the replay routes send. Each time_* function
// recreates the table outside its clock and returns a Timing from measure; main then compares
// table_contents with the first load of the round, so a fast but wrong route ends the run. With
// --jobs the program instead times veskar-cli over copies of the table in compare_jobs.
constexpr const char *kTable = "BENCHODBC";
constexpr const char *kDataSource = "VESKAR_MARIADB";

const char *const kUsage =
    "usage: odbc_load_bench [--records N] [--rounds N] [--batch N]\n"
    "       odbc_load_bench --jobs N [--records N] [--rounds N] [--batch N]\n"
    "\n"
    "Starts a throw-away MariaDB (scripts/mariadb-sandbox.sh start DIR --durable: the log is flushed\n"
    "to disk at every commit, innodb_flush_log_at_trx_commit=1, the server's default), generates a\n"
    "cp866 table of N records (default 100000, about 5% marked deleted), and loads it seven times per\n"
    "round into a fresh table:\n"
    "  odbc       the load's own record transfer over the ODBC data source VESKAR_MARIADB\n"
    "  batch      the same with veskar-cli's --batch N (default 1000): parameter arrays of N rows\n"
    "             (and again with --exact and with --encoding cp866, for their ratios to it)\n"
    "  alone      the same statements, built beforehand, sent through the ODBC backend alone\n"
    "  client     the same insert statements, one per line, piped into the mariadb client (autocommit)\n"
    "  load data  the same rows as a tab-separated file through LOAD DATA LOCAL INFILE\n"
    "Prints records per second of each (best of the rounds, default 3) and the ratios to the targets:\n"
    "the load at least 2.0 times the client replay, and at least a quarter of LOAD DATA; with\n"
    "--batch, at least 0.7 times LOAD DATA.\n"
    "\n"
    "With --jobs N: N copies of the table loaded by veskar-cli, one after another (one job) and\n"
    "then with --jobs N, without and with --batch; prints the ratio of the times (target >= 3 for 4).\n";

// The MariaDB of the run.
class Sandbox : public bench::ServerSandbox {
public:
    // kScript and kDir are static constants, so they can be used here before the object itself
    // exists, and in the static methods without one.
    Sandbox() : ServerSandbox(kScript, kDir, "MariaDB") {}

    // CPU seconds the server has used so far (user and system), from /proc.
    static double server_cpu_seconds() {
        // atoi stops at the line end that follows the number in the pid file, which keeps it out
        // of the /proc path.
        const std::string pid = read_text(std::string(kDir) + "/mariadbd.pid");
        const std::string stat = read_text("/proc/" + std::to_string(std::atoi(pid.c_str())) + "/stat");
        // The process name stands in parentheses and may itself contain spaces or `)`, so the last
        // `)` marks its end; the +2 below steps over it and the blank.
        const std::size_t end_of_name = stat.rfind(')');
        if (end_of_name == std::string::npos) return 0;
        std::istringstream fields(stat.substr(end_of_name + 2));
        std::string field;
        double ticks = 0;
        // `i` is the field's number in /proc/PID/stat: the first word after the name is field 3,
        // and 14 and 15 are user and system time in clock ticks. With 100 ticks a second, 200 and
        // 50 ticks come to 2.5 s.
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) ticks += std::atof(field.c_str());
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    static std::string client_options() { return std::string("--defaults-file=") + kDir + "/client.cnf"; }

private:
    static constexpr const char *kScript = VESKAR_SOURCE_DIR "/scripts/mariadb-sandbox.sh";
    static constexpr const char *kDir = VESKAR_BENCH_SANDBOX;
};

// The statements the transfer sends, in UTF-8, one per line, for the client;
// the same statements in cp1251 are kept for the run of the backend alone.
std::vector<std::string> write_statements(const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    // The table has to be open first, since the statement is set up from the current table Cur_db.
    Dbfuse(kTable, nullptr, nullptr, 0);
    app::InsertStatement statement(kTable, *Cur_db);
    std::vector<std::string> statements;
    std::string utf8;
    while (!Dbfeof()) {
        statements.push_back(statement.build(*Cur_db));
        // Both encodings come from the same built text, so the client replay and the backend run
        // send the same rows.
        ado::codepage::cp1251_to_utf8(statements.back(), utf8);
        out << utf8 << ";\n";
        Ntxskip(1);
    }
    Dbf_close(nullptr);
    // `out` is flushed and closed on return, before the client reads the file.
    return statements;
}

std::string connection_string() { return app::connection_string("veskar", Sandbox::password(), kDataSource); }

// A fresh, empty table of the file's structure.
void recreate_table() {
    ado::TADOConnection connection;
    connection.ConnectionString = connection_string();
    connection.Open();
    ado::TADOQuery query(connection);
    if (app::Ora_exist(kTable, query)) app::Run_statement(query, std::string("DROP TABLE ") + kTable);
    // The structure is read from the .dbf in the current folder, so main must have entered the
    // work folder and written the table.
    app::Ora_creat(kTable, app::Dbfstruct(std::string(kTable) + ".dbf"), query);
}

// The table's rows and a checksum of their values, as the server reports them.
std::string table_contents() {
    const std::string out = "contents.txt";
    run_program({"mariadb", Sandbox::client_options(), "-N", "-e",
                 std::string("SELECT COUNT(*), SUM(CRC32(CONCAT_WS('|',TABN,FAM,IMA,OTCH,DOLG,OKLAD,STAJ,DATR,"
                             "COALESCE(DATP,'NULL')))) FROM ") + kTable},
                {}, out);
    return read_text(out);
}

// The server's own setting, as it reports it.
std::string server_variable(const std::string &name) {
    const std::string out = "variable.txt";
    run_program({"mariadb", Sandbox::client_options(), "-N", "-e", "SELECT @@" + name}, {}, out);
    std::string value = read_text(out);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

// The rows the load stored, written by the client in its batch form (tab-separated,
// tabs, line feeds and backslashes escaped, NULL as the word): the input of LOAD DATA.
void write_rows_file(const std::string &path) {
    // The column order has to match the list in time_load_data, which reads this file by position.
    if (run_program({"mariadb", Sandbox::client_options(), "-B", "-N", "-e",
                     std::string("SELECT TABN,FAM,IMA,OTCH,DOLG,OKLAD,STAJ,DATR,DATP FROM ") + kTable},
                    {}, path) != 0)
        throw std::runtime_error("the rows could not be read back");
}

// Wall time and the CPU time of the process doing the client's side (ours, or the mariadb client).
struct Timing {
    double wall = 0, cpu = 0, server_cpu = 0;
};

// User and system time together, the microseconds scaled to seconds. RUSAGE_CHILDREN counts only
// children that have been waited for, so a client must have ended before this is read.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `work`, measuring the wall time and the CPU time of `who` (RUSAGE_SELF or RUSAGE_CHILDREN).
template <typename Work>
Timing measure(int who, Work work) {
    const double cpu_before = cpu_seconds(who);
    const double server_before = Sandbox::server_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    Timing timing;
    // Read first, so that collecting the CPU figures below adds nothing to the wall time.
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timing.cpu = cpu_seconds(who) - cpu_before;
    timing.server_cpu = Sandbox::server_cpu_seconds() - server_before;
    return timing;
}

// The loading side's own share: reading the records, building each statement
// and converting it to UTF-16 as the ODBC backend does, with nothing sent.
Timing time_statement_building() {
    return measure(RUSAGE_SELF, [] {
        Dbfuse(kTable, nullptr, nullptr, 0);
        app::InsertStatement statement(kTable, *Cur_db);
        std::u16string utf16;
        std::size_t characters = 0;
        while (!Dbfeof()) {
            // The same buffer takes each converted statement, and its length is added up so that a
            // run over no records can be told from a real one below.
            ado::codepage::cp1251_to_utf16(statement.build(*Cur_db), utf16);
            characters += utf16.size();
            Ntxskip(1);
        }
        Dbf_close(nullptr);
        // Throws instead of reporting a cost of almost nothing when the table gave no records.
        if (characters == 0) throw std::runtime_error("no statement was built");
    });
}

// How a load reads its text: the window's rules, --exact, or --encoding cp866.
enum class TextRules { Default, Exact, Cp866 };

// The load's own transfer, the connection's opening included; with `batch`
// rows per parameter array (veskar-cli --batch), 0 for a statement per record.
Timing time_odbc_load(int batch, TextRules rules = TextRules::Default) {
    recreate_table();
    testsupport::SilentSide side(kTable, kDataSource, "");
    return measure(RUSAGE_SELF, [&] {
        app::LoadOptions options;
        options.batch = batch;
        // The two non-default rules exclude each other here; for Default neither option is
        // touched, and the code page stays as LoadOptions sets it.
        options.exact = rules == TextRules::Exact;
        if (rules == TextRules::Cp866) options.code_page = "cp866";
        ado::TADOConnection connection;
        connection.ConnectionString = connection_string();
        connection.Open();
        // Derived from the same options as the transfer, so text rules and connection agree.
        connection.SetStatementText(app::statement_text(options));
        ado::TADOQuery query(connection);
        // The batch size is given here as well as in `options`; both have to carry the same
        // number.
        app::QueryStatements sink(query, batch);
        app::LoadReport report;
        app::Transfer(kTable, kTable, sink, side, options, report);
    });
}

// The statements built beforehand and sent through the query component and
// the ODBC backend with nothing else to do: the best any loader can reach
// through the wide-character calls of this driver.
Timing time_backend_alone(const std::vector<std::string> &statements) {
    recreate_table();
    return measure(RUSAGE_SELF, [&] {
        ado::TADOConnection connection;
        connection.ConnectionString = connection_string();
        connection.Open();
        ado::TADOQuery query(connection);
        for (const std::string &statement : statements) app::Run_statement(query, statement);
    });
}

// The client started, connected and fed the statements, one after another.
Timing time_client_replay(const std::string &statements) {
    recreate_table();
    return measure(RUSAGE_CHILDREN, [&] {
        if (run_program({"mariadb", Sandbox::client_options()}, statements) != 0)
            throw std::runtime_error("the mariadb client failed");
    });
}

// The server's own bulk load of the same rows, the client's start included as in the replay.
// The server runs without backslash escapes in literals, so '\' is one backslash.
Timing time_load_data(const std::string &rows) {
    recreate_table();
    // The client's batch output writes a missing date as the plain word NULL, which LOAD DATA
    // would take as text here. Both dates therefore go through user variables, and NULLIF turns
    // that word back into a real NULL.
    const std::string statement = "LOAD DATA LOCAL INFILE '" + rows + "' INTO TABLE " + kTable +
                                  " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\t' ESCAPED BY '\\'"
                                  " LINES TERMINATED BY '\n' (TABN,FAM,IMA,OTCH,DOLG,OKLAD,STAJ,@DATR,@DATP)"
                                  " SET DATR = NULLIF(@DATR, 'NULL'), DATP = NULLIF(@DATP, 'NULL')";
    return measure(RUSAGE_CHILDREN, [&] {
        if (run_program({"mariadb", Sandbox::client_options(), "--local-infile=1", "-e", statement}) != 0)
            throw std::runtime_error("LOAD DATA failed");
    });
}

// veskar-cli over the N tables JOB1..JOBN with `extra` options; gives the wall time.
double time_cli_tables(int tables, const std::vector<std::string> &extra) {
    std::vector<std::string> arguments = {VESKAR_CLI, "--base", kDataSource, "--yes"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    for (int t = 1; t <= tables; ++t) arguments.push_back("JOB" + std::to_string(t));
    const auto start = std::chrono::steady_clock::now();
    // The output of the failed run becomes part of the message; a good run's output is simply
    // overwritten by the next.
    if (run_program(arguments, {}, "cli.txt") != 0) throw std::runtime_error("veskar-cli failed: " + read_text("cli.txt"));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --jobs N: the same N tables by one job and by N at once, without and with --batch.
void compare_jobs(int jobs, int rounds, int batch, std::int64_t sent) {
    for (int t = 1; t <= jobs; ++t)
        std::filesystem::copy_file(std::string(kTable) + ".dbf", "JOB" + std::to_string(t) + ".dbf",
                                   std::filesystem::copy_options::overwrite_existing);
    // `at_once` is used both with and without `arrays`, so each kind is compared with itself and
    // only the number of jobs differs.
    const std::string at_once = "--jobs=" + std::to_string(jobs), arrays = "--batch=" + std::to_string(batch);
    const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
        {"statements", {}}, {"--batch " + std::to_string(batch), {arrays}}};
    for (const auto &[label, extra] : kinds) {
        // Start above any real time, so the first round replaces both; after that the shortest
        // time is kept for each.
        double one = 1e30, many = 1e30;
        std::vector<std::string> parallel = extra;
        parallel.push_back(at_once);
        for (int round = 0; round < rounds; ++round) {
            one = std::min(one, time_cli_tables(jobs, extra));
            many = std::min(many, time_cli_tables(jobs, parallel));
        }
        // All copies hold the same rows: 95000 rows and 4 jobs make 380000. If one job takes 40 s
        // and four take 10 s, the rates are 9500 and 38000 records/s and the ratio is 4.00.
        const double records = static_cast<double>(sent) * jobs;
        std::printf("%s: one job %.2f s (%.0f records/s), --jobs %d %.2f s (%.0f records/s): ratio %.2f (target >= 3)\n",
                    label.c_str(), one, records / one, jobs, many, records / many, one / many);
    }
}

}  // namespace

int main(int argc, char **argv) {
    int records = 100000;
    int rounds = 3;
    int batch = 1000;
    // 0 means that --jobs was not given; a given value is raised to at least 1, so `--jobs 0`
    // still selects the comparison of jobs.
    int jobs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if ((arg == "--records" || arg == "--rounds" || arg == "--batch" || arg == "--jobs") && i + 1 < argc) {
            (arg == "--records" ? records : arg == "--rounds" ? rounds : arg == "--batch" ? batch : jobs) =
                std::max(1, std::atoi(argv[++i]));
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }

    try {
        winuser::install(std::make_unique<winuser::RecorderBackend>());
        // Comes before anything that connects, since it sets the data sources and the password for
        // this process and the programs it runs. Being declared first in the block after the
        // backend, it is stopped last.
        Sandbox sandbox;
        const std::string work = testsupport::make_temp_dir("odbc-bench");
        // From here on the table, cli.txt, contents.txt and the JOB copies are found by relative
        // names.
        if (chdir(work.c_str()) != 0) throw std::runtime_error("cannot enter " + work);
        bench::write_personnel_table(std::string(kTable) + ".dbf", records);
        const std::string statements = work + "/statements.sql";
        // Two forms of one list: the file at `statements` is for the client, `built` for the
        // backend alone.
        const std::vector<std::string> built = write_statements(statements);
        // The number of statements, not --records, is the base of all rates and of the check for
        // lost rows.
        const auto sent = static_cast<std::int64_t>(built.size());
        std::cout << "table: " << records << " records, " << sent << " not deleted; server: MariaDB "
                  << "(Oracle mode, Unix socket), innodb_flush_log_at_trx_commit="
                  << server_variable("innodb_flush_log_at_trx_commit")
                  << " (the log synced to disk at every commit); best of " << rounds << " rounds\n";

        if (jobs > 0) {
            compare_jobs(jobs, rounds, batch, sent);
            return 0;
        }

        // The huge wall times make the first round win each comparison below.
        Timing odbc{1e30, 0}, batched{1e30, 0}, alone{1e30, 0}, client{1e30, 0}, bulk{1e30, 0};
        std::vector<double> round_ratios, bulk_ratios, batch_ratios, exact_ratios, encoding_ratios;
        const std::string rows_file = work + "/rows.tsv";
        for (int round = 0; round < rounds; ++round) {
            // This load comes first in the round because its result is the reference for the
            // others.
            const Timing o = time_odbc_load(0);
            const std::string loaded = table_contents();
            // Parses the leading row count only; the later comparisons take the whole text, count
            // and checksum sum together.
            if (std::atoll(loaded.c_str()) != sent) throw std::runtime_error("the ODBC load lost rows");
            // Has to happen while the ODBC load's rows are still in the table, as the next timing
            // recreates it. Later rounds reuse the file, and the check after LOAD DATA shows
            // whether it still matches their rows.
            if (round == 0) write_rows_file(rows_file);
            const Timing arrays = time_odbc_load(batch);
            if (table_contents() != loaded) throw std::runtime_error("the load with --batch stored other values");
            // Both ratios are taken against this round's plain batch load: 4.0 s for the batch and
            // 5.0 s with --exact give 0.80, four fifths of the speed. The contents of these two
            // loads are not compared with `loaded`.
            exact_ratios.push_back(arrays.wall / time_odbc_load(batch, TextRules::Exact).wall);
            encoding_ratios.push_back(arrays.wall / time_odbc_load(batch, TextRules::Cp866).wall);
            const Timing a = time_backend_alone(built);
            if (table_contents() != loaded) throw std::runtime_error("the backend alone stored other values");
            const Timing c = time_client_replay(statements);
            if (table_contents() != loaded) throw std::runtime_error("the client replay stored other values");
            const Timing b = time_load_data(rows_file);
            if (table_contents() != loaded) throw std::runtime_error("LOAD DATA stored other values");
            std::printf("round %d: odbc %.0f records/s, --batch %.0f records/s, backend alone %.0f records/s, "
                        "client %.0f records/s, load data %.0f records/s\n",
                        round + 1, static_cast<double>(sent) / o.wall, static_cast<double>(sent) / arrays.wall,
                        static_cast<double>(sent) / a.wall,
                        static_cast<double>(sent) / c.wall, static_cast<double>(sent) / b.wall);
            // The other route's time over the load's time is the load's relative speed: a replay
            // of 12 s against a load of 5 s gives 2.4. Both times are from one round, so a slow
            // spell of the machine weighs less.
            round_ratios.push_back(c.wall / o.wall);
            bulk_ratios.push_back(b.wall / o.wall);
            batch_ratios.push_back(b.wall / arrays.wall);
            // The whole Timing is kept, so the CPU figures printed later belong to the same round
            // as the best wall time and are not minima of their own.
            if (arrays.wall < batched.wall) batched = arrays;
            if (b.wall < bulk.wall) bulk = b;
            if (o.wall < odbc.wall) odbc = o;
            if (a.wall < alone.wall) alone = a;
            if (c.wall < client.wall) client = c;
        }
        // Turns CPU seconds into microseconds per record: with 95000 rows, 1.9 s comes to 20 us.
        const double per_record = 1e6 / static_cast<double>(sent);
        auto report = [&](const char *what, const Timing &timing, const char *side) {
            std::printf("%-15s %8.0f records/s  (%.1f us CPU per record on the %s side, %.1f us in the server)\n",
                        what, static_cast<double>(sent) / timing.wall, timing.cpu * per_record, side,
                        timing.server_cpu * per_record);
        };
        report("odbc load:", odbc, "loading");
        report("odbc --batch:", batched, "loading");
        report("backend alone:", alone, "sending");
        report("mariadb client:", client, "client");
        report("load data:", bulk, "client");
        // Sorting is what makes the middle element below a median. For an even number of rounds
        // the upper of the two middle values is taken: with 4 rounds, the third smallest.
        std::sort(round_ratios.begin(), round_ratios.end());
        std::sort(bulk_ratios.begin(), bulk_ratios.end());
        std::sort(batch_ratios.begin(), batch_ratios.end());
        // The first figure divides the best times, which may come from different rounds; the
        // second is the median of ratios formed within a round.
        std::printf("ratio odbc/client: %.2f (target >= 2.0); median of the rounds' own ratios %.2f\n",
                    client.wall / odbc.wall, round_ratios[round_ratios.size() / 2]);
        std::printf("ratio odbc/load data: %.2f (target >= 0.25); median of the rounds' own ratios %.2f\n",
                    bulk.wall / odbc.wall, bulk_ratios[bulk_ratios.size() / 2]);
        std::printf("ratio odbc --batch %d/load data: %.2f (target >= 0.7); median of the rounds' own ratios %.2f\n",
                    batch, bulk.wall / batched.wall, batch_ratios[batch_ratios.size() / 2]);
        // Sorted before printing, as front and back are then the smallest and largest ratio of the
        // rounds.
        std::sort(exact_ratios.begin(), exact_ratios.end());
        std::sort(encoding_ratios.begin(), encoding_ratios.end());
        std::printf("ratio --batch %d --exact / --batch %d: median %.2f (%.2f - %.2f)\n", batch, batch,
                    exact_ratios[exact_ratios.size() / 2], exact_ratios.front(), exact_ratios.back());
        std::printf("ratio --batch %d --encoding cp866 / --batch %d: median %.2f (%.2f - %.2f)\n", batch, batch,
                    encoding_ratios[encoding_ratios.size() / 2], encoding_ratios.front(), encoding_ratios.back());
        std::printf("ratio backend alone/client: %.2f (no loader work at all: the ceiling of the ratio)\n",
                    client.wall / alone.wall);
        // Reads the .dbf again from the work folder, so it has to run before the folder is left
        // and removed.
        const Timing building = time_statement_building();
        std::printf("of the loading side's CPU: %.1f us per record reading, building and converting "
                    "the statements; the rest is the driver manager, the driver and the socket\n",
                    building.cpu * per_record);
        // The folder is left before it is deleted, because the sandbox is stopped after this, when
        // the block ends, and needs a working folder that still exists.
        if (chdir(VESKAR_SOURCE_DIR) != 0) throw std::runtime_error("cannot leave " + work);
        std::filesystem::remove_all(work);
    } catch (const std::exception &error) {
        std::cerr << "odbc_load_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
