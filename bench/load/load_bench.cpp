// Measures the load of a generated KADR table: records per second, ratios to prepared inserts and ogr2ogr, peak memory.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/load/insert_statement.h"
#include "app/load/workflow.h"
#include "boxes/winuser.h"
#include "dbf/dbf.h"
#include "platform/ado_codepage.h"
#include "platform/ado.h"
#include "platform/ado_sqlite_insert.h"
#include "samples/kadr_table.h"
#include "tests/support/silent_side.h"
#include "toolkit/cp866.h"
#include "toolkit/text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void die(const std::string &text) {
    std::fprintf(stderr, "veskar-bench-load: %s\n", text.c_str());
    std::exit(1);
}

std::int64_t make_table(const std::string &path, std::int64_t records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::int64_t deleted = samples::write_kadr(out, records);
    out.close();
    if (!out) die("cannot write " + path);
    return deleted;
}

// The real load: the button's workflow into the embedded default veskar.db.
double real_load() {
    std::filesystem::remove("veskar.db");
    std::filesystem::remove("veskar.db-wal");
    std::filesystem::remove("veskar.db-shm");
    winuser::install(std::make_unique<winuser::RecorderBackend>());
    testsupport::SilentSide side("KADR", "", "bench/bench");
    const auto start = Clock::now();
    {
        app::Workflow workflow(side);
        if (workflow.Button1Click() != app::ClickEnd::Loaded) die("the load did not finish");
    }
    return seconds_since(start);
}

// Walks the visible records as the loader does (its window, its row of values), handing each row to `use`.
double walk_rows(const std::function<void(const ado::TRow &)> &use) {
    const auto start = Clock::now();
    Dbfuse("KADR", nullptr, nullptr, Dbf_largest_capacity(Dbfreclen("KADR")));
    app::InsertStatement statement("KADR", *Cur_db);
    while (!Dbfeof()) {
        use(statement.row(*Cur_db));
        Ntxskip(1);
    }
    Dbf_close(nullptr);
    return seconds_since(start);
}

sqlite3 *open_db(const std::string &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("cannot open " + path);
    return db;
}

void exec(sqlite3 *db, const std::string &sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) die(error ? error : sql);
}

const char kCreate[] =
    "CREATE TABLE KADR (TABNOM NUMBER(6),FAM VARCHAR(20),IMYA VARCHAR(15),OTCH VARCHAR(20),POL VARCHAR(1),"
    "DATAR NUMBER(8),DOLZHN VARCHAR(30),OTDEL NUMBER(3),OKLAD NUMBER(10,2),STAVKA NUMBER(4,2),DATAP NUMBER(8),"
    "DATAU NUMBER(8),PRIMECH VARCHAR(300) )";

// The limit of this database: the same rows through one prepared statement in one transaction.
double prepared_load(std::int64_t &rows) {
    std::filesystem::remove("prepared.db");
    const auto start = Clock::now();
    sqlite3 *db = open_db("prepared.db");
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, kCreate);
    exec(db, "BEGIN");
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO KADR VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(db));
    Dbfuse("KADR", nullptr, nullptr, 0);
    std::string value, utf8;
    rows = 0;
    while (!Dbfeof()) {
        for (int i = 0; i < Cur_db->field_count; ++i) {
            const Field &field = Cur_db->fields[i];
            value.assign(field.value);
            ALLTRIM(value.data());
            value.resize(std::strlen(value.c_str()));
            if (field.type != 'N') DOS2WIN(value.data());
            if (ISBLANK(value.c_str()) && field.type == 'D') {
                sqlite3_bind_null(insert, i + 1);
            } else {
                ado::codepage::cp1251_to_utf8(value, utf8);
                sqlite3_bind_text(insert, i + 1, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE) die(sqlite3_errmsg(db));
        sqlite3_reset(insert);
        ++rows;
        Ntxskip(1);
    }
    Dbf_close(nullptr);
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return seconds_since(start);
}

// ogr2ogr loading the same file into a new SQLite file; a negative time when it cannot run.
double ogr2ogr_load() {
    std::filesystem::remove("ogr.sqlite");
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execlp("ogr2ogr", "ogr2ogr", "-f", "SQLite", "ogr.sqlite", "KADR.dbf", "-oo", "ENCODING=CP866",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds_since(start);
}

std::int64_t count_rows(const std::string &path, const std::string &table) {
    sqlite3 *db = open_db(path);
    sqlite3_stmt *query = nullptr;
    std::int64_t rows = -1;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        rows = sqlite3_column_int64(query, 0);
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

// Peak resident memory of a child that loads a table of `records` records, in kilobytes.
long peak_memory_kb(const char *self, std::int64_t records, const std::string &dir) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const std::string count = std::to_string(records);
        execl(self, self, "--child-load", count.c_str(), dir.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        die("the memory run of " + std::to_string(records) + " records failed (" +
            (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "status " + std::to_string(WEXITSTATUS(status))) +
            ")");
    }
    return usage.ru_maxrss;
}

// The backend's way with a row, into a database in memory: one prepared
// statement per shape, reals converted by SQLite, texts in UTF-8.
class MemoryInserts {
public:
    explicit MemoryInserts(sqlite3 *db) : db_(db) {}
    ~MemoryInserts() { clear(); }

    void run(const ado::TRow &row) {
        using ado::sqlite_insert::Kind;
        literals_.clear();
        key_.clear();
        for (std::size_t i = 0; i < row.Count(); ++i) {
            ado::sqlite_insert::Literal literal{Kind::Null, false, 0, {}};
            if (row.KindOf(i) == ado::TRow::Kind::Number) {
                ado::sqlite_insert::read_number(row.TextOf(i), literal);
            } else if (row.KindOf(i) == ado::TRow::Kind::Text) {
                literal.kind = Kind::Text;
            }
            literals_.push_back(literal);
            key_ += literal.kind == Kind::Real ? 'r' : '?';
        }
        sqlite3_stmt *&statement = statements_[key_];
        if (statement == nullptr) {
            std::string sql = "INSERT INTO KADR VALUES (";
            for (std::size_t i = 0; i < key_.size(); ++i)
                sql += std::string(i > 0 ? "," : "") + (key_[i] == 'r' ? "CAST(? AS REAL)" : "?");
            sql += ')';
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db_));
        }
        for (std::size_t i = 0; i < row.Count(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const auto &value = literals_[i];
            if (value.kind == Kind::Null) {
                sqlite3_bind_null(statement, index);
            } else if (value.kind == Kind::Integer) {
                sqlite3_bind_int64(statement, index, value.integer);
            } else if (value.kind == Kind::Real) {
                sqlite3_bind_text(statement, index, value.text.data(), static_cast<int>(value.text.size()), SQLITE_STATIC);
            } else {
                ado::codepage::cp1251_to_utf8(row.TextOf(i), utf8_);
                sqlite3_bind_text(statement, index, utf8_.data(), static_cast<int>(utf8_.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(statement) != SQLITE_DONE) die(sqlite3_errmsg(db_));
        sqlite3_reset(statement);
    }

    void clear() {
        for (auto &[key, statement] : statements_) sqlite3_finalize(statement);
        statements_.clear();
    }

private:
    sqlite3 *db_;
    std::map<std::string, sqlite3_stmt *> statements_;
    std::vector<ado::sqlite_insert::Literal> literals_;
    std::string key_, utf8_;
};

double per_record_us(double seconds, std::int64_t rows) { return rows ? seconds * 1e6 / static_cast<double>(rows) : 0; }

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child-load") == 0) {
        std::filesystem::current_path(argv[3]);
        make_table("KADR.dbf", std::atoll(argv[2]));
        real_load();
        return 0;
    }
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("Usage: veskar-bench-load [RECORDS [MEMORY_RECORDS]]\n"
                  "Loads a generated KADR table of RECORDS records (default 100000) into veskar.db, and\n"
                  "compares it with prepared inserts and ogr2ogr; then compares the peak memory of loads\n"
                  "of RECORDS and MEMORY_RECORDS (default 1000000; 0 skips it) records.");
        return 0;
    }
    const std::int64_t records = argc > 1 ? std::atoll(argv[1]) : 100000;
    const std::int64_t memory_records = argc > 2 ? std::atoll(argv[2]) : 1000000;

    char pattern[] = "/tmp/veskar-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) die("cannot make a temporary folder");
    const std::string dir = pattern;
    std::filesystem::current_path(dir);

    const std::int64_t deleted = make_table("KADR.dbf", records);
    const std::int64_t visible = records - deleted;
    std::printf("table: %lld records (%lld marked deleted), %.1f MB\n", static_cast<long long>(records),
                static_cast<long long>(deleted), static_cast<double>(std::filesystem::file_size("KADR.dbf")) / 1e6);

    // The machine may be shared: each load runs `kRounds` times, interleaved, and the best counts.
    double load = 1e30, prepared = 1e30, ogr = 1e30;
    std::int64_t prepared_rows = 0, ogr_rows = 0;
    bool have_ogr = true;
    for (int round = 0; round < kRounds; ++round) {
        load = std::min(load, real_load());
        const std::int64_t loaded = count_rows("veskar.db", "KADR");
        if (loaded != visible) die("veskar.db holds " + std::to_string(loaded) + " rows");
        prepared = std::min(prepared, prepared_load(prepared_rows));
        const double ogr_time = have_ogr ? ogr2ogr_load() : -1;
        if (ogr_time < 0) {
            have_ogr = false;
        } else {
            ogr = std::min(ogr, ogr_time);
            ogr_rows = count_rows("ogr.sqlite", "kadr");
        }
    }
    const double rate = static_cast<double>(visible) / load;
    std::printf("best of %d runs\n", kRounds);
    std::printf("veskar transfer (values bound per record):  %8.0f records/s  (%.2f s)\n", rate, load);
    const double prepared_rate = static_cast<double>(prepared_rows) / prepared;
    std::printf("prepared inserts, one transaction:          %8.0f records/s  ratio %.2f\n", prepared_rate,
                rate / prepared_rate);
    if (have_ogr) {
        const double ogr_rate = static_cast<double>(ogr_rows) / ogr;
        std::printf("ogr2ogr -oo ENCODING=CP866 (%lld rows):     %8.0f records/s  ratio %.2f\n",
                    static_cast<long long>(ogr_rows), ogr_rate, rate / ogr_rate);
    } else {
        std::printf("ogr2ogr: not available (install gdal-bin)\n");
    }

    // Where the time goes, per record: the same walk with one more step each time.
    sqlite3 *scratch = open_db(":memory:");
    exec(scratch, kCreate);
    MemoryInserts memory(scratch);
    std::string utf8;
    double rows = 1e30, converted = 1e30, inserted = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        rows = std::min(rows, walk_rows([](const ado::TRow &) {}));
        converted = std::min(converted, walk_rows([&](const ado::TRow &row) {
                                 for (std::size_t i = 0; i < row.Count(); ++i)
                                     if (row.KindOf(i) == ado::TRow::Kind::Text)
                                         ado::codepage::cp1251_to_utf8(row.TextOf(i), utf8);
                             }));
        exec(scratch, "BEGIN");
        inserted = std::min(inserted, walk_rows([&](const ado::TRow &row) { memory.run(row); }));
        exec(scratch, "ROLLBACK");
    }
    memory.clear();
    sqlite3_close(scratch);
    std::printf("per record: reading and the row's values %.2f us, cp1251 to UTF-8 %.2f us, binding and inserting"
                " into a table in memory %.2f us, writing the file, commits and the rest %.2f us (of %.2f us)\n",
                per_record_us(rows, visible), per_record_us(converted - rows, visible),
                per_record_us(inserted - converted, visible), per_record_us(load - inserted, visible),
                per_record_us(load, visible));

    if (memory_records > 0) {
        // The program is started again from inside the scratch folder: by its full name.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const long small = peak_memory_kb(self.c_str(), records, dir);
        const long large = peak_memory_kb(self.c_str(), memory_records, dir);
        std::printf("peak memory: %lld records %.1f MB, %lld records %.1f MB (difference %.1f MB)\n",
                    static_cast<long long>(records), static_cast<double>(small) / 1024.0,
                    static_cast<long long>(memory_records), static_cast<double>(large) / 1024.0,
                    static_cast<double>(large - small) / 1024.0);
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
