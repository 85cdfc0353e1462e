// Loads of generated tables of 10, 50 and 300 columns into SQLite against one prepared insert in one transaction.
//
// A third of each table's fields are character fields, a third whole numbers,
// and a third numbers with decimals and dates in turn; the numbers with
// decimals hold fractions, whole values and blanks at random, the dates
// blanks now and then. Each round loads every table through the window's
// workflow into veskar.db, then the same rows through one prepared insert in
// one transaction with the pragmas the backend uses (WAL, synchronous=NORMAL),
// each value bound as the type it is stored as. The rounds
// interleave the two; the ratios are per round (our rows per second over the
// yardstick's), printed as their median and range. The two databases are
// checked to hold the same rows.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/load/load_options.h"
#include "app/load/query_statements.h"
#include "app/load/transfer.h"
#include "app/load/workflow.h"
#include "boxes/winuser.h"
#include "dbf/dbf.h"
#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"
#include "samples/cp866_text.h"
#include "tests/support/silent_side.h"
#include "toolkit/cp866.h"
#include "toolkit/text.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "wide_load_bench: %s\n", text.c_str());
    std::exit(1);
}

struct FieldShape {
    std::string name;
    char type;
    int length;
    int decimals;
};

// Field i of a table: C(20), N(9), then N(12,2) and D(8) in turn.
FieldShape field_shape(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    switch (i % 3) {
    case 0:
        return {name, 'C', 20, 0};
    case 1:
        return {name, 'N', 9, 0};
    default:
        return (i / 3) % 2 == 0 ? FieldShape{name, 'N', 12, 2} : FieldShape{name, 'D', 8, 0};
    }
}

// The value of a field, as a dBASE writer stores it (padded to the field's length).
std::string field_value(const FieldShape &field, std::mt19937 &random) {
    static const std::vector<std::string> words = {
        samples::cp866("Петренко"), samples::cp866("Олена Іванівна"), samples::cp866("склад №3"),
        "O'Brien", samples::cp866("Ёлкин"), "", samples::cp866("бухгалтерия")};
    char text[64];
    switch (field.type) {
    case 'C':
        std::snprintf(text, sizeof text, "%-20.20s", words[random() % words.size()].c_str());
        return text;
    case 'D':
        if (random() % 8 == 0) return std::string(8, ' ');
        std::snprintf(text, sizeof text, "%04u%02u%02u", 1950 + unsigned(random() % 70), 1 + unsigned(random() % 12),
                      1 + unsigned(random() % 28));
        return text;
    default:
        break;
    }
    if (field.decimals == 0) {
        std::snprintf(text, sizeof text, "%9u", unsigned(random() % 1000000));
        return text;
    }
    switch (random() % 6) {
    case 0:
        return std::string(12, ' ');
    case 1:
        return "        0.00";
    case 2:
        std::snprintf(text, sizeof text, "%9u.00", unsigned(random() % 100000));
        return text;
    default:
        std::snprintf(text, sizeof text, "%9u.%02u", unsigned(random() % 100000), unsigned(random() % 100));
        return text;
    }
}

void put_le(std::string &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes NAME.dbf: `columns` fields of field_shape, `records` records, none deleted.
void write_table(const std::string &name, int columns, int records) {
    std::vector<FieldShape> fields;
    int record_length = 1;
    for (int i = 0; i < columns; ++i) {
        fields.push_back(field_shape(i));
        record_length += fields.back().length;
    }
    std::string header;
    header += '\x03';
    header += static_cast<char>(124);
    header += '\x01';
    header += '\x04';
    put_le(header, static_cast<std::uint32_t>(records), 4);
    put_le(header, static_cast<std::uint32_t>(32 + 32 * columns + 1), 2);
    put_le(header, static_cast<std::uint32_t>(record_length), 2);
    header.append(20, '\0');
    for (const FieldShape &field : fields) {
        std::string descriptor(32, '\0');
        std::memcpy(descriptor.data(), field.name.data(), field.name.size());
        descriptor[11] = field.type;
        descriptor[16] = static_cast<char>(field.length);
        descriptor[17] = static_cast<char>(field.decimals);
        header += descriptor;
    }
    header += '\r';
    std::ofstream out(name + ".dbf", std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::mt19937 random(static_cast<unsigned>(columns));
    std::string record;
    for (int r = 0; r < records; ++r) {
        record.assign(1, ' ');
        for (const FieldShape &field : fields) record += field_value(field, random);
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    out.put('\x1A');
    if (!out) die("cannot write " + name + ".dbf");
}

void remove_database(const std::string &path) {
    for (const char *suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// Opened as the backend opens its files: without the connection's mutex.
sqlite3 *open_db(const std::string &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        die("cannot open " + path);
    return db;
}

void exec(sqlite3 *db, const std::string &sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) die(error ? error : sql);
}

std::string query_text(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *query = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    if (sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0) != nullptr)
        value = reinterpret_cast<const char *>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    return value;
}

// The window's load of NAME.dbf into a fresh veskar.db; counts the kept inserts it prepared.
double our_load(const std::string &name, std::int64_t &prepares) {
    remove_database("veskar.db");
    winuser::install(std::make_unique<winuser::RecorderBackend>());
    testsupport::SilentSide side(name, "", "bench/bench");
    const std::int64_t before = ado::sqlite_kept_insert_prepares();
    const auto start = Clock::now();
    {
        app::Workflow workflow(side);
        if (workflow.Button1Click() != app::ClickEnd::Loaded) die("the load of " + name + " did not finish");
    }
    const double seconds = seconds_since(start);
    prepares = ado::sqlite_kept_insert_prepares() - before;
    return seconds;
}

// How a load reads its text: the window's rules, --exact, or --encoding cp866.
enum class TextRules { Default, Exact, Cp866 };

// The load's transfer of NAME.dbf, with `rules`, into a fresh table made by
// `create` in rules.db (the connection's opening included).
double rules_load(const std::string &name, const std::string &create, TextRules rules) {
    remove_database("rules.db");
    winuser::install(std::make_unique<winuser::RecorderBackend>());
    testsupport::SilentSide side(name, "rules.db", "bench/bench");
    const auto start = Clock::now();
    app::LoadOptions options;
    options.exact = rules == TextRules::Exact;
    if (rules == TextRules::Cp866) options.code_page = "cp866";
    ado::TADOConnection connection;
    connection.ConnectionString = app::connection_string("bench", "bench", "rules.db");
    connection.Open();
    connection.SetStatementText(app::statement_text(options));
    ado::TADOQuery query(connection);
    query.SQL.Add(create);
    query.ExecSQL();
    app::QueryStatements sink(query);
    app::LoadReport report;
    app::Transfer(name, name, sink, side, options, report);
    return seconds_since(start);
}

// Binds the current record's values by the window's value rules, as
// directly as SQLite takes them: whole numbers as integers, other numbers as
// reals, texts in UTF-8, an empty date as NULL.
void bind_record(sqlite3_stmt *insert, std::string &value, std::vector<std::string> &utf8) {
    for (int i = 0; i < Cur_db->field_count; ++i) {
        const Field &field = Cur_db->fields[i];
        value.assign(field.value, static_cast<std::size_t>(field.length));
        ALLTRIM(value.data());
        const bool blank = ISBLANK(value.c_str()) != 0;
        if (field.type == 'N') {
            if (blank) {
                sqlite3_bind_int64(insert, i + 1, 0);
            } else if (std::strchr(value.c_str(), '.') == nullptr) {
                sqlite3_bind_int64(insert, i + 1, std::atoll(value.c_str()));
            } else {
                sqlite3_bind_double(insert, i + 1, std::strtod(value.c_str(), nullptr));
            }
        } else if (blank && field.type == 'D') {
            sqlite3_bind_null(insert, i + 1);
        } else {
            if (!blank) DOS2WIN(value.data());
            std::string &text = utf8[static_cast<std::size_t>(i)];
            ado::codepage::cp1251_to_utf8(blank ? std::string_view(" ") : std::string_view(value.c_str()), text);
            sqlite3_bind_text(insert, i + 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
    }
}

// The limit: NAME.dbf read as the loader reads it, into a table made by the
// same statement, through one prepared insert in one transaction.
double prepared_load(const std::string &name, const std::string &create, int columns) {
    remove_database("prepared.db");
    const auto start = Clock::now();
    sqlite3 *db = open_db("prepared.db");
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, create);
    exec(db, "BEGIN");
    std::string sql = "INSERT INTO " + name + " VALUES (";
    for (int i = 0; i < columns; ++i) sql += i > 0 ? ",?" : "?";
    sql += ")";
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    Dbfuse(name.c_str(), nullptr, nullptr, Dbf_largest_capacity(Dbfreclen(name.c_str())));
    std::string value;
    std::vector<std::string> utf8(static_cast<std::size_t>(columns));
    while (!Dbfeof()) {
        bind_record(insert, value, utf8);
        if (sqlite3_step(insert) != SQLITE_DONE) die(sqlite3_errmsg(db));
        sqlite3_reset(insert);
        Ntxskip(1);
    }
    Dbf_close(nullptr);
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return seconds_since(start);
}

// Whether both databases hold the same rows of NAME, cell for cell (types included).
bool same_rows(const std::string &name) {
    sqlite3 *db = open_db("veskar.db");
    exec(db, "ATTACH 'prepared.db' AS prepared");
    const std::string ours = "main." + name, theirs = "prepared." + name;
    const std::string differing = query_text(db, "SELECT (SELECT count(*) FROM (SELECT * FROM " + ours +
                                                     " EXCEPT SELECT * FROM " + theirs + ")) + (SELECT count(*) FROM"
                                                     " (SELECT * FROM " + theirs + " EXCEPT SELECT * FROM " + ours +
                                                     "))");
    const std::string counts = query_text(db, "SELECT (SELECT count(*) FROM " + ours + ") = (SELECT count(*) FROM " +
                                                  theirs + ")");
    sqlite3_close(db);
    return differing == "0" && counts == "1";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Width {
    int columns;
    int records;
    std::string name;
    std::string create;
    std::vector<double> ours, prepared, by_rules, exact, cp866;
    std::int64_t prepares = 0;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("Usage: wide_load_bench [ROUNDS [CELLS]]\n"
                  "Loads generated tables of 10, 50 and 300 columns (a third of them numbers with decimals or\n"
                  "dates) of CELLS / columns records each (CELLS default 3000000) into SQLite, and the same rows\n"
                  "through one prepared insert in one transaction, in ROUNDS interleaved rounds (default 5).\n"
                  "Prints per width the median and range of the ratio of the rates, and the inserts prepared;\n"
                  "then, at 10 columns, the loads with --exact and with --encoding cp866 over the default load.");
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long cells = argc > 2 ? std::max(300L, std::atol(argv[2])) : 3000000L;

    char pattern[] = "/tmp/veskar-wide-XXXXXX";
    if (mkdtemp(pattern) == nullptr) die("cannot make a temporary folder");
    const std::string dir = pattern;
    std::filesystem::current_path(dir);

    std::vector<Width> widths;
    for (int columns : {10, 50, 300}) {
        Width width;
        width.columns = columns;
        width.records = static_cast<int>(cells / columns);
        width.name = std::string("W").append(std::to_string(columns));
        write_table(width.name, columns, width.records);
        widths.push_back(width);
    }
    for (int round = 0; round < rounds; ++round) {
        for (Width &width : widths) {
            width.ours.push_back(our_load(width.name, width.prepares));
            if (width.create.empty()) {
                sqlite3 *db = open_db("veskar.db");
                width.create = query_text(db, "SELECT sql FROM sqlite_master WHERE name = '" + width.name + "'");
                sqlite3_close(db);
            }
            width.prepared.push_back(prepared_load(width.name, width.create, width.columns));
            if (round == 0 && !same_rows(width.name)) die(width.name + ": the two databases hold different rows");
            if (width.columns == 10) {
                width.by_rules.push_back(rules_load(width.name, width.create, TextRules::Default));
                width.exact.push_back(rules_load(width.name, width.create, TextRules::Exact));
                width.cp866.push_back(rules_load(width.name, width.create, TextRules::Cp866));
            }
        }
    }

    std::printf("SQLite, %d interleaved rounds; ratio = our rows/s over one prepared insert in one transaction\n",
                rounds);
    std::printf("%7s %8s %12s %14s %8s %16s %9s\n", "columns", "records", "ours us/row", "prepared us/row", "ratio",
                "range", "prepares");
    for (const Width &width : widths) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < width.ours.size(); ++r) ratios.push_back(width.prepared[r] / width.ours[r]);
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%7d %8d %12.2f %14.2f %8.2f %7.2f - %6.2f %9lld\n", width.columns, width.records,
                    median(width.ours) * 1e6 / width.records, median(width.prepared) * 1e6 / width.records,
                    median(ratios), *low, *high, static_cast<long long>(width.prepares));
    }
    for (const Width &width : widths) {
        if (width.by_rules.empty()) continue;
        for (const auto &[what, times] : {std::pair{"--exact", &width.exact}, std::pair{"--encoding cp866", &width.cp866}}) {
            std::vector<double> ratios;
            for (std::size_t r = 0; r < times->size(); ++r) ratios.push_back(width.by_rules[r] / (*times)[r]);
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("%d columns: the load with %s over the default load: %.2f (%.2f - %.2f)\n", width.columns,
                        what, median(ratios), *low, *high);
        }
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
