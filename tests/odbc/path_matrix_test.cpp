// The same crafted tables through every path on every server: a plain load, --batch, --atomic,
// --jobs and a script run by the server's own client give the same rows, or the same refusal with
// the old table still there; no path touches another table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"

namespace {

using apptest::CliRun;
using testsupport::DbfField;
using testsupport::DbfRecord;
using Rows = std::vector<odbctest::Row>;

// A server, with its client reading a script from standard input.
struct Server {
    const char *name;
    const char *dsn;  // null: the SQLite file of the working folder
    const char *dialect;
};

void PrintTo(const Server &server, std::ostream *out) { *out << server.name; }

const Server kServers[] = {
    {"Sqlite", nullptr, "sqlite"},
    {"MariaDb", odbctest::kMariaDb, "mariadb"},
    {"PostgreSql", odbctest::kPostgreSql, "postgresql"},
};

// A table made to trip a path: its name is the file's, so that every path can take it.
struct Crafted {
    std::string table;
    std::vector<DbfField> fields;
    std::vector<DbfRecord> records;
};

// Values a literal or a client could read as something else.
std::vector<DbfRecord> hostile_records() {
    const std::vector<std::string> texts = {
        "x\\", ",NULL); DROP TABLE VCTM; --", "'||(SELECT 1)||'", "\\'", "a''b", "$$; DROP TABLE VCTM; $$",
        "&X &&Y", "/* open", "-- dash", "%s%n", "a\rb\nc", apptest::cp866("Ёлка и ЖУК"), "\\\\N", "\"q\"",
    };
    std::vector<DbfRecord> records;
    int number = 0;
    for (const std::string &text : texts) records.push_back({{std::to_string(++number), text}});
    return records;
}

std::vector<Crafted> crafted_tables() {
    const std::vector<DbfRecord> two = {{{"1"}}, {{"2"}}};
    std::vector<Crafted> tables = {
        {"HOSTILE", {{"K", 'N', 4}, {"TXT", 'C', 40}}, hostile_records()},
        // Named after built-in functions.
        {"SUM", {{"K", 'N', 4}}, two},
        {"MID", {{"K", 'N', 4}}, two},
        {"VALUE", {{"K", 'N', 4}}, two},
        // Reserved words and Oracle mode's words as columns.
        {"WORDS",
         {{"K", 'N', 4}, {"ORDER", 'C', 3}, {"SELECT", 'C', 3}, {"SYSDATE", 'C', 3}, {"ROWNUM", 'C', 3},
          {"ELSIF", 'C', 3}, {"PORTION", 'C', 3}, {"GOTO", 'C', 3}, {"BODY", 'C', 3}},
         {{{"1", "a", "b", "c", "d", "e", "f", "g", "h"}}}},
        // System column names.
        {"SYSCOLS", {{"K", 'N', 4}, {"XMIN", 'C', 3}, {"CTID", 'C', 3}, {"TABLEOID", 'C', 3}, {"ROWID", 'C', 3}},
         {{{"1", "a", "b", "c", "d"}}}},
        // Longer than PostgreSQL's 63 bytes and MariaDB's 64.
        {"L" + std::string(69, 'A'), {{"K", 'N', 4}}, two},
    };
    return tables;
}

// The paths a table can take into the database.
enum class Path { Plain, Batch, Atomic, Jobs, Script };
const Path kPaths[] = {Path::Plain, Path::Batch, Path::Atomic, Path::Jobs, Path::Script};

const char *path_name(Path path) {
    switch (path) {
    case Path::Plain: return "plain";
    case Path::Batch: return "--batch";
    case Path::Atomic: return "--atomic";
    case Path::Jobs: return "--jobs";
    case Path::Script: return "--sql";
    }
    return "?";
}

// What a path left: the table's rows, or that it refused the table with the old one in place.
struct Outcome {
    bool loaded = false;
    Rows rows;
    bool victim_kept = true;
    std::string said;  // what the program and the client wrote, for the failure message

    bool operator==(const Outcome &other) const {
        return loaded == other.loaded && rows == other.rows && victim_kept == other.victim_kept;
    }
};

std::string shown(const Outcome &outcome) {
    std::string text = outcome.loaded ? "loaded" : "refused";
    text += ", the table holding";
    for (const odbctest::Row &row : outcome.rows) {
        text += " (";
        for (std::size_t i = 0; i < row.size(); ++i) text += (i > 0 ? "," : "") + row[i].value_or("NULL");
        text += ")";
    }
    if (outcome.rows.empty()) text += " nothing";
    if (!outcome.victim_kept) text += "; VCTM was touched";
    return text;
}


class PathMatrix : public odbctest::OdbcCliTest, public testing::WithParamInterface<Server> {
protected:
    void SetUp() override {
        OdbcCliTest::SetUp();
        if (dsn() != nullptr) ODBC_SERVER_OR_SKIP(dsn());
        if (dsn() != nullptr) env_["VESKAR_UID"] = odbctest::user_and_password(dsn());
        testsupport::write_dbf(dir_ + "/PAD.dbf", {{"K", 'N', 4}}, {{{"9"}}});
    }

    const char *dsn() const { return GetParam().dsn; }
    std::string base() const { return dsn() != nullptr ? dsn() : dir_ + "/matrix.db"; }
    bool postgresql() const { return dsn() != nullptr && odbctest::is_postgresql(dsn()); }

    // A name as the loader writes it unquoted, quoted in the server's case.
    std::string quoted(const std::string &name) const {
        std::string cased = name;
        if (postgresql())
            for (char &c : cased) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return "\"" + cased + "\"";
    }

    void exec(const std::string &statement) {
        if (dsn() != nullptr) {
            odbctest::run(dsn(), statement);
        } else {
            apptest::sqlite_exec(base(), statement);
        }
    }

    Rows fetch(const std::string &query) {
        if (dsn() != nullptr) return odbctest::fetch(dsn(), query);
        Rows rows;
        for (const auto &row : apptest::sqlite_rows(base(), query)) {
            odbctest::Row values;
            for (const std::string &value : row)
                values.push_back(value == "<NULL>" ? std::nullopt : std::optional<std::string>(value));
            rows.push_back(values);
        }
        return rows;
    }

    bool exists(const std::string &table) {
        try {
            fetch("SELECT COUNT(*) FROM " + quoted(table));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    Rows old_rows_;  // what the old table holds before each path

    void drop(const std::string &table) {
        try {
            exec("DROP TABLE " + quoted(table));
        } catch (const std::exception &) {
            // Not there.
        }
    }

    // The old table of the name, holding one row, and the table no load may touch.
    void prepare(const Crafted &crafted) {
        drop(crafted.table);
        drop("VCTM");
        try {
            exec("CREATE TABLE " + quoted(crafted.table) + " (OLDCOL INT)");
            exec("INSERT INTO " + quoted(crafted.table) + " VALUES (7)");
            old_rows_ = {{"7"}};
        } catch (const std::exception &) {
            // A name the server takes in no form: no old table, and every path must refuse it.
            old_rows_ = {};
        }
        exec("CREATE TABLE " + quoted("VCTM") + " (V INT)");
        exec("INSERT INTO " + quoted("VCTM") + " VALUES (1)");
    }

    // The server's own client running the script.
    std::string client(const std::string &script) const {
        if (dsn() == nullptr) return "sqlite3 -bail '" + base() + "' < '" + script + "'";
        if (!postgresql())
            return "mariadb --defaults-file='" + odbctest::sandbox_dir() + "/client.cnf' < '" + script + "'";
        const std::string dir = odbctest::postgresql_sandbox_dir();
        std::string socket = dir + "/socket";
        if (std::filesystem::exists(dir + "/socket-dir")) {
            socket = testsupport::read_file(dir + "/socket-dir");
            while (!socket.empty() && socket.back() == '\n') socket.pop_back();
        }
        return "PGPASSWORD='" + odbctest::password(dsn()) + "' psql -X -q -v ON_ERROR_STOP=1 -h '" + socket +
               "' -p 5432 -U " + odbctest::kUser + " -d veskar < '" + script + "'";
    }

    Outcome take(const Crafted &crafted, Path path) {
        prepare(crafted);
        const std::string file = crafted.table + ".dbf";
        Outcome outcome;
        bool ended_well = false;
        if (path == Path::Script) {
            const std::string script = dir_ + "/matrix.sql";
            const CliRun written = run({"--yes", "--sql", script, "--dialect", GetParam().dialect, file});
            outcome.said = written.out + written.err;
            ended_well = written.status == 0;
            if (ended_well) {
                const std::string command = client(script) + " > '" + dir_ + "/.client' 2>&1";
                ended_well = std::system(command.c_str()) == 0;
                outcome.said += testsupport::read_file(dir_ + "/.client");
            }
        } else {
            std::vector<std::string> arguments = {"--base", base(), "--yes"};
            if (path == Path::Batch) arguments.insert(arguments.end(), {"--batch", "50"});
            if (path == Path::Atomic) arguments.push_back("--atomic");
            if (path == Path::Jobs) arguments.insert(arguments.end(), {"--jobs", "2", "PAD.dbf"});
            arguments.push_back(file);
            const CliRun loaded = run(arguments);
            outcome.said = loaded.out + loaded.err;
            ended_well = loaded.status == 0;
        }
        outcome.loaded = ended_well;
        if (exists(crafted.table)) outcome.rows = fetch("SELECT * FROM " + quoted(crafted.table) + " ORDER BY 1");
        if (!ended_well && outcome.rows != old_rows_) outcome.rows.insert(outcome.rows.begin(), {"<old table lost>"});
        outcome.victim_kept = exists("VCTM") && fetch("SELECT * FROM " + quoted("VCTM")) == Rows{{"1"}};
        return outcome;
    }
};

TEST_P(PathMatrix, EveryPathGivesTheSameRowsOrTheSameRefusalWithTheOldTableKept) {
    for (const Crafted &crafted : crafted_tables()) {
        SCOPED_TRACE(crafted.table);
        testsupport::write_dbf(dir_ + "/" + crafted.table + ".dbf", crafted.fields, crafted.records);
        std::vector<std::string> differences;
        const Outcome plain = take(crafted, Path::Plain);
        if (!plain.victim_kept) differences.push_back("plain: VCTM was touched\n" + plain.said);
        if (!plain.loaded && plain.rows != old_rows_)
            differences.push_back("plain refused it, and the old table went: " + shown(plain) + "\n" + plain.said);
        for (const Path path : kPaths) {
            if (path == Path::Plain) continue;
            const Outcome other = take(crafted, path);
            if (other == plain) continue;
            differences.push_back(std::string(path_name(path)) + ": " + shown(other) + "; plain: " + shown(plain) +
                                  "\n--- plain said:\n" + plain.said + "--- " + path_name(path) + " said:\n" +
                                  other.said);
        }
        if (crafted.table == "HOSTILE" && (!plain.loaded || plain.rows.size() != hostile_records().size()))
            differences.push_back("the hostile values did not all load: " + shown(plain) + "\n" + plain.said);
        for (const std::string &difference : differences) ADD_FAILURE() << difference;
        std::filesystem::remove(dir_ + "/" + crafted.table + ".dbf");
    }
}

TEST_P(PathMatrix, ReportsOfJobsNameEachFilesSizeAndDigest) {
    testsupport::write_dbf(dir_ + "/JOBTWO.dbf", {{"K", 'N', 4}}, {{{"1"}}, {{"2"}}});
    const CliRun run_of_jobs = run({"--base", base(), "--yes", "--jobs", "2", "--report", "jobs.csv", "PAD.dbf",
                                    "JOBTWO.dbf"});
    ASSERT_EQ(run_of_jobs.status, 0) << run_of_jobs.err;
    const std::string report = testsupport::read_file(dir_ + "/jobs.csv");
    for (const std::string file : {"PAD.dbf", "JOBTWO.dbf"}) {
        const std::string size = std::to_string(std::filesystem::file_size(dir_ + "/" + file));
        EXPECT_TRUE(std::regex_search(report, std::regex("\n" + file + "," + size + ",[0-9a-f]{64},"))) << report;
    }
}

TEST_P(PathMatrix, LoadsOfJobsSayWhyTheyCannotAskAndTakeYes) {
    if (dsn() == nullptr) GTEST_SKIP() << "SQLite loads one table at a time";
    testsupport::write_dbf(dir_ + "/JOBTWO.dbf", {{"K", 'N', 4}}, {{{"1"}}, {{"2"}}});
    const std::vector<std::string> both = {"--base", base(), "--jobs", "2", "PAD.dbf", "JOBTWO.dbf"};
    for (const char *table : {"PAD", "JOBTWO"}) drop(table);
    ASSERT_EQ(run(both).status, 0);
    const CliRun asked = run(both);
    EXPECT_EQ(asked.status, 1) << asked.out << asked.err;
    EXPECT_NE(asked.out.find("[No: the loads of --jobs run without a terminal; --yes answers Yes]"), std::string::npos)
        << asked.out;
    std::vector<std::string> confirmed = both;
    confirmed.insert(confirmed.begin(), "--yes");
    const CliRun replaced = run(confirmed);
    EXPECT_EQ(replaced.status, 0) << replaced.out << replaced.err;
    EXPECT_NE(replaced.out.find("[Yes: --yes]"), std::string::npos) << replaced.out;
}

// The suite runs twice: on servers as they start, and (VESKAR_MATRIX_SERVERS OddServers) on a MariaDB
// in sql_mode ORACLE alone and a PostgreSQL with standard_conforming_strings off.
INSTANTIATE_TEST_SUITE_P(VESKAR_MATRIX_SERVERS, PathMatrix, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &server) { return std::string(server.param.name); });

}  // namespace
