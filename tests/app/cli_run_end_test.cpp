// veskar-cli over a folder of tables, run as a child process: --keep-going,
// folders as arguments, the summary at the end of a run and --report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/app/cli_run.h"

namespace {

using apptest::CliRun;
using apptest::sqlite_exec;
using apptest::sqlite_rows;
using testsupport::cp866;
using Rows = std::vector<std::vector<std::string>>;

class CliRunEnd : public apptest::CliTest {
protected:
    // arch/: ALPHA.dbf (two live records, one deleted), beta.DBF (a logical field,
    // refused), CUT.dbf (ends inside its header), delta.dbf (one record), and a
    // subfolder and a file of another kind that are no tables.
    void write_archive() {
        const std::string arch = dir_ + "/arch";
        std::filesystem::create_directories(arch + "/old.dbf");
        testsupport::write_dbf(arch + "/ALPHA.dbf", {{"FAM", 'C', 10}, {"OTDEL", 'N', 3}},
                               {{{cp866("Иванов"), "5"}}, {{cp866("Петров"), "7"}, true}, {{"Brown", "1"}}});
        testsupport::write_dbf(arch + "/beta.DBF", {{"FAM", 'C', 10}, {"ACTIVE", 'L', 1}}, {{{"a", "T"}}});
        const std::string whole = testsupport::build_dbf({{"FAM", 'C', 10}}, {{{"x"}}});
        testsupport::write_file(arch + "/CUT.dbf", whole.substr(0, 20));
        testsupport::write_dbf(arch + "/delta.dbf", {{"NAME", 'C', 8}}, {{{"d"}}});
        testsupport::write_dbf(arch + "/old.dbf/ZETA.dbf", {{"NAME", 'C', 8}}, {{{"z"}}});
        testsupport::write_file(arch + "/notes.txt", "not a table");
    }

    std::string sha256sum(const std::string &path) {
        std::FILE *pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
        char digest[65] = {};
        if (pipe == nullptr || std::fread(digest, 1, 64, pipe) != 64) ADD_FAILURE() << "sha256sum";
        if (pipe != nullptr) pclose(pipe);
        return digest;
    }
};

TEST_F(CliRunEnd, KeepGoingLoadsEveryTableTheLibraryDoesNotRefuseAndGivesTheWorstStatus) {
    write_archive();
    CliRun kept = run({"--keep-going", "arch"});
    EXPECT_EQ(kept.status, 3) << kept.err;
    EXPECT_NE(kept.out.find("Summary: 4 tables: 2 loaded, 2 refused\n"
                            "  arch/ALPHA.dbf into ALPHA: loaded, 2 records, 1 deleted skipped\n"
                            "  arch/beta.DBF into beta: refused: System: Ora_creat - Неверный тип поля!; "
                            "field ACTIVE has type L; loadable types are C, N and D (--all-types also loads L, M, "
                            "F, V, T, I, +, Y, B, O, @, =, ^, Q, G, P and W)\n"
                            "  arch/CUT.dbf into CUT: refused: System: Dbfuse - Ошибка в заголовке...\n"
                            "  arch/delta.dbf into delta: loaded, 1 records, 0 deleted skipped\n"),
              std::string::npos)
        << kept.out;
    for (const char *line : {"System: Ora_creat - Неверный тип поля!\narch/beta.DBF: field ACTIVE has type L",
                             "System: Dbfuse - Ошибка в заголовке...\narch/CUT.dbf: refused by the table library (--describe "
                             "arch/CUT.dbf shows what it reads of the file)\n"})
        EXPECT_NE(kept.err.find(line), std::string::npos) << line << " in " << kept.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT FAM FROM ALPHA ORDER BY rowid"), (Rows{{"Иванов"}, {"Brown"}}));
    EXPECT_EQ(sqlite_rows(db(), "SELECT NAME FROM delta"), (Rows{{"d"}}));
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM sqlite_master WHERE upper(name) IN ('BETA', 'CUT', 'ZETA')"), (Rows{{"0"}}));

    // Without the option the first fatal refusal ends the run, as the window's would; the summary says so.
    CliRun stopped = run({"--yes", "arch"});
    EXPECT_EQ(stopped.status, 3);
    EXPECT_NE(stopped.err.find("arch/beta.DBF: field ACTIVE has type L; loadable types are C, N and D (--all-types "
                               "also loads L, M, F, V, T, I, +, Y, B, O, @, =, ^, Q, G, P and W); the tables after it are not loaded (--keep-going "
                               "loads them)\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.out.find("  arch/CUT.dbf: skipped: not tried: the run ended at the fatal error\n"
                               "  arch/delta.dbf: skipped: not tried: the run ended at the fatal error\n"),
              std::string::npos)
        << stopped.out;

    // Refusals of the command line and database errors fail alone too.
    sqlite_exec(db(), "CREATE TABLE OTHER (X VARCHAR(1))");
    CliRun mixed = run({"--keep-going", "--yes", "--table", "OTHER", "--append", "arch/ALPHA.dbf", "missing/X.dbf",
                        "arch/delta.dbf"});
    EXPECT_EQ(mixed.status, 1) << mixed.err;
    EXPECT_NE(mixed.out.find("Summary: 3 tables: 3 refused\n"), std::string::npos) << mixed.out;
    EXPECT_NE(mixed.out.find("  missing/X.dbf: refused: missing/X.dbf: No such file or directory\n"), std::string::npos)
        << mixed.out;
}

TEST_F(CliRunEnd, AFolderLoadsItsTableFilesInNameOrderEachIntoItsOwnTable) {
    write_archive();
    std::filesystem::remove(dir_ + "/arch/beta.DBF");
    std::filesystem::remove(dir_ + "/arch/CUT.dbf");
    CliRun loaded = run({"arch/"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out,
              "MIRTAL: Таблица загружена в ORACLE\nALPHA: 2 records loaded, 1 deleted skipped\n"
              "MIRTAL: Таблица загружена в ORACLE\ndelta: 1 records loaded, 0 deleted skipped\n"
              "Summary: 2 tables: 2 loaded\n"
              "  arch/ALPHA.dbf into ALPHA: loaded, 2 records, 1 deleted skipped\n"
              "  arch/delta.dbf into delta: loaded, 1 records, 0 deleted skipped\n");

    // A bare name is a folder only when no table file has that name.
    std::filesystem::create_directories(dir_ + "/KADR");
    EXPECT_NE(run({"KADR"}).out.find("KADR: 285 records loaded"), std::string::npos);
    CliRun empty = run({"arch/old.dbf/ZETA.dbf", "KADR/"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("veskar-cli: KADR/: a folder without table files (NAME.dbf)\n"), std::string::npos)
        << empty.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT NAME FROM ZETA"), (Rows{{"z"}}));
}

TEST_F(CliRunEnd, TheReportTellsEachTableAsCsvOrJsonLines) {
    write_archive();
    CliRun csv = run({"--keep-going", "--report", "run.csv", "--where", "FAM!=Brown", "arch/ALPHA.dbf", "arch/beta.DBF"});
    EXPECT_EQ(csv.status, 3) << csv.err;
    const std::string alpha = sha256sum(dir_ + "/arch/ALPHA.dbf"), beta = sha256sum(dir_ + "/arch/beta.DBF");
    const auto size = [this](const char *file) { return std::to_string(std::filesystem::file_size(dir_ + file)); };
    std::istringstream lines(testsupport::read_file(dir_ + "/run.csv"));
    std::string header, first, second, rest;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_FALSE(std::getline(lines, rest));
    EXPECT_EQ(header, "file,size,sha256,table,outcome,loaded,deleted_skipped,filtered,last_record,reason,renamed,"
                      "indexes,stars_null,bad_values_null,seconds");
    EXPECT_EQ(first.substr(0, first.rfind(',')),
              "arch/ALPHA.dbf," + size("/arch/ALPHA.dbf") + "," + alpha + ",ALPHA,loaded,1,1,1,1,,,,0,0");
    EXPECT_EQ(second.substr(0, second.rfind(',')),
              "arch/beta.DBF," + size("/arch/beta.DBF") + "," + beta +
                  ",beta,refused,0,0,,,\"System: Ora_creat - Неверный тип поля!; field ACTIVE has type L; loadable "
                  "types are C, N and D (--all-types also loads L, M, F, V, T, I, +, Y, B, O, @, =, ^, Q, G, P and W)\",,,0,0");

    CliRun jsonl = run({"--yes", "--report", "RUN.JSONL", "arch/ALPHA.dbf", "arch/\"q\".dbf"});
    EXPECT_EQ(jsonl.status, 1) << jsonl.err;
    const std::string report = testsupport::read_file(dir_ + "/RUN.JSONL");
    EXPECT_EQ(report.find("{\"file\":\"arch/ALPHA.dbf\",\"size\":" + size("/arch/ALPHA.dbf") + ",\"sha256\":\"" + alpha +
                          "\",\"table\":\"ALPHA\",\"outcome\":\"loaded\",\"loaded\":2,\"deleted_skipped\":1,"
                          "\"filtered\":null,\"last_record\":3,\"reason\":\"\",\"renamed\":\"\",\"indexes\":\"\",\"stars_null\":0,\"bad_values_null\":0,"
                          "\"seconds\":"),
              0u)
        << report;
    EXPECT_NE(report.find("\n{\"file\":\"arch/\\\"q\\\".dbf\",\"size\":null,\"sha256\":\"\",\"table\":\"\","
                          "\"outcome\":\"refused\""),
              std::string::npos)
        << report;

    // A fatal refusal that ends the run writes the report before the program ends.
    CliRun fatal = run({"--yes", "--report", "fatal.csv", "arch/beta.DBF", "arch/ALPHA.dbf"});
    EXPECT_EQ(fatal.status, 3);
    const std::string ended = testsupport::read_file(dir_ + "/fatal.csv");
    EXPECT_NE(ended.find("\narch/beta.DBF," + size("/arch/beta.DBF") + "," + beta + ",beta,refused,"), std::string::npos)
        << ended;
    EXPECT_NE(ended.find("\narch/ALPHA.dbf,,,,skipped,0,0,,,not tried: the run ended at the fatal error,"),
              std::string::npos)
        << ended;

    CliRun wrong = run({"--report", "run.txt", "KADR"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("--report run.txt: the file's name ends in .csv (CSV) or .jsonl (JSON lines)"),
              std::string::npos)
        << wrong.err;
}

// The digest is read in blocks of 64 KiB: a table of several blocks and a part of one.
TEST_F(CliRunEnd, TheReportsDigestCoversAWholeTableOfSeveralBlocks) {
    std::vector<testsupport::DbfRecord> records;
    for (int i = 0; i < 9000; ++i) records.push_back({{cp866("Сидоров ") + std::to_string(i)}});
    testsupport::write_dbf(dir_ + "/LONG.dbf", {{"FAM", 'C', 20}}, records);
    ASSERT_GT(std::filesystem::file_size(dir_ + "/LONG.dbf"), 2u * 65536u);
    const CliRun run_with_report = run({"--report", "long.csv", "LONG"});
    EXPECT_EQ(run_with_report.status, 0) << run_with_report.err;
    const std::string report = testsupport::read_file(dir_ + "/long.csv");
    EXPECT_NE(report.find("\nLONG.dbf," + std::to_string(std::filesystem::file_size(dir_ + "/LONG.dbf")) + "," +
                          sha256sum(dir_ + "/LONG.dbf") + ",LONG,loaded,9000,"),
              std::string::npos)
        << report;
}

// A report that cannot be written (a full disk) is named in a message and fails the run.
TEST_F(CliRunEnd, AReportThatCannotBeWrittenSaysSoAndFailsTheRun) {
    std::filesystem::create_symlink("/dev/full", dir_ + "/full.csv");
    const CliRun full = run({"--report", "full.csv", "KADR"});
    EXPECT_NE(full.status, 0);
    EXPECT_NE(full.err.find("full.csv: cannot be written: "), std::string::npos) << full.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"285"}})) << "the load itself is kept";
}

TEST_F(CliRunEnd, TheRealTablesLoadAroundTheOnesTheLibraryRefuses) {
    const std::string real = VESKAR_REALWORLD_DIR;
    if (!apptest::file_exists(real + "/kladr_socrbase.dbf")) GTEST_SKIP() << "no " << real;
    CliRun kept = run({"--keep-going", "--report", "real.jsonl", real});
    EXPECT_EQ(kept.status, 3) << kept.err;
    EXPECT_NE(kept.out.find("Summary: 33 tables: "), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find(real + "/kladr_socrbase.dbf into kladr_socrbase: loaded, 148 records"), std::string::npos)
        << kept.out;
    EXPECT_NE(kept.out.find(real + "/vfp_30.dbf into vfp_30: refused: System: Ora_creat - Неверный тип поля!"),
              std::string::npos)
        << kept.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM kladr_socrbase"), (Rows{{"148"}}));
    const std::string report = testsupport::read_file(dir_ + "/real.jsonl");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 33) << report;
    EXPECT_NE(report.find("{\"file\":\"" + real + "/kladr_socrbase.dbf\",\"size\":7266,"), std::string::npos)
        << report;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM sqlite_master WHERE name = 'vfp_30'"), (Rows{{"0"}}));
}

}  // namespace
