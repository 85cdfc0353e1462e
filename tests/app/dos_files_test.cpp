// Tables as other programs leave them, loaded by veskar-cli run as a child process: no end byte, short
// files, long headers, decimals in a character field, junk after the records, upper-case names, read-only
// files, field names that are no identifiers and lengths past the limits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <thread>

#include "app/load/prepare.h"
#include "dbf/dbf.h"
#include "tests/app/load_fixture.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using apptest::sqlite_exec;
using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;
using testsupport::DbfField;
using testsupport::DbfOptions;
using testsupport::DbfRecord;

struct CliRun {
    int status = -1;
    std::string out, err;
};

constexpr auto kTimeLimit = std::chrono::seconds(30);

class DosFilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::make_temp_dir("veskar-dos");
        // An ordinary user's child must reach the folder and write the database there.
        chmod(dir_.c_str(), 0777);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs veskar-cli --yes with the tables in the working folder, without a
    // terminal, as an ordinary user when asked (root may write any file), in
    // `folder` when given. The child and its group are killed when it outlives the time limit.
    CliRun run(const std::vector<std::string> &tables, bool ordinary_user = false, const std::string &folder = "") {
        const std::string out_path = dir_ + "/.out", err_path = dir_ + "/.err";
        testsupport::ChildProcess child([&] {
            if (ordinary_user && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(124);
            if (chdir(folder.empty() ? dir_.c_str() : folder.c_str()) != 0) _exit(125);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            const std::string home = "HOME=" + dir_, config = "XDG_CONFIG_HOME=" + dir_ + "/config";
            std::vector<std::string> environment = {"VESKAR_UID=scott/tiger", home, config};
            std::vector<char *> envp, argv{const_cast<char *>(VESKAR_CLI), const_cast<char *>("--yes")};
            for (auto &entry : environment) envp.push_back(entry.data());
            envp.push_back(nullptr);
            std::vector<std::string> copies = tables;
            for (auto &argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execve(VESKAR_CLI, argv.data(), envp.data());
            _exit(126);
        }, kTimeLimit);
        CliRun result;
        const int status = child.wait();
        if (child.timed_out()) {
            ADD_FAILURE() << "veskar-cli ran past " << kTimeLimit.count() << " s";
            return result;
        }
        result.status = testsupport::exit_status(status);
        result.out = testsupport::read_file(out_path);
        result.err = testsupport::read_file(err_path);
        return result;
    }

    std::string path(const std::string &file) const { return dir_ + "/" + file; }
    std::string db() const { return path("veskar.db"); }
    Rows rows(const std::string &query) const { return sqlite_rows(db(), query); }

    // An existing table the refused loads must leave as it is.
    void existing(const std::string &table) {
        sqlite_exec(db(), "CREATE TABLE " + table + " (OLD VARCHAR(5)); INSERT INTO " + table + " VALUES ('keep');");
        chmod(db().c_str(), 0666);
    }

    std::string dir_;
};

std::vector<DbfRecord> three_rows(void) { return {{{"one", "1"}}, {{"two", "2"}}, {{"three", "3"}}}; }
const std::vector<DbfField> kFields = {{"NAME", 'C', 6, 0}, {"NUM", 'N', 3, 0}};

TEST_F(DosFilesTest, OddButWholeTablesLoadEveryRecordAndNoMore) {
    struct Case {
        const char *table;
        DbfOptions options;
        const char *file;
        const char *rows;
        const char *last;
    };
    std::vector<Case> cases;
    DbfOptions no_end;
    no_end.eof_byte = false;
    cases.push_back({"NOEND", no_end, "NOEND.dbf", "3", "three"});
    DbfOptions backlink;
    backlink.extra_header_bytes = 263;
    cases.push_back({"BACKLINK", backlink, "BACKLINK.dbf", "3", "three"});
    DbfOptions junk;
    junk.stated_count = 2;
    junk.eof_byte = false;
    junk.tail = std::string(100, '\0') + "fragment";
    cases.push_back({"JUNK", junk, "JUNK.dbf", "3", "three"});
    cases.push_back({"UPPER", DbfOptions{}, "UPPER.DBF", "3", "three"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        testsupport::write_dbf(path(c.file), kFields, three_rows(), c.options);
        CliRun load = run({c.table});
        EXPECT_EQ(load.status, 0) << load.err;
        EXPECT_EQ(load.out, std::string("MIRTAL: Таблица загружена в ORACLE\n") + c.table + ": " + c.rows +
                                " records loaded, 0 deleted skipped\n");
        EXPECT_EQ(rows(std::string("SELECT count(*), max(NAME) FROM ") + c.table), (Rows{{c.rows, "two"}}));
        EXPECT_EQ(rows(std::string("SELECT NAME FROM ") + c.table + " WHERE NUM = 3"), (Rows{{c.last}}));
        EXPECT_EQ(rows(std::string("SELECT count(*) FROM pragma_table_info('") + c.table + "')"), (Rows{{"2"}}));
    }
}

TEST_F(DosFilesTest, DecimalsInACharacterFieldsHighByte) {
    DbfOptions options;
    options.char_decimals = true;
    testsupport::write_dbf(path("CHARDEC.dbf"), {{"NAME", 'C', 6, 2}, {"NUM", 'N', 3, 0}}, three_rows(), options);
    CliRun load = run({"CHARDEC"});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(rows("SELECT NAME, NUM FROM CHARDEC WHERE NUM = 2"), (Rows{{"two", "2"}}));
    EXPECT_EQ(rows("SELECT sql FROM sqlite_master WHERE name = 'CHARDEC'"),
              (Rows{{"CREATE TABLE CHARDEC (NAME VARCHAR(6),NUM NUMBER(3) )"}}));
}

TEST_F(DosFilesTest, AReadOnlyTableLoadsAndStaysByteForByte) {
    const std::string bytes = testsupport::write_dbf(path("RO.dbf"), kFields, three_rows());
    chmod(path("RO.dbf").c_str(), 0444);
    CliRun load = run({"RO"}, true);
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(rows("SELECT count(*) FROM RO"), (Rows{{"3"}}));
    EXPECT_EQ(testsupport::read_file(path("RO.dbf")), bytes);
}

// A table in a folder the user may not write in: the message names the folder
// the embedded database could not be made in, before and after a database exists there.
TEST_F(DosFilesTest, AReadOnlyFolderIsNamedWhereTheDatabaseCannotBeWritten) {
    const std::string folder = path("archive");
    fs::create_directory(folder);
    testsupport::write_dbf(folder + "/RO.dbf", kFields, three_rows());
    for (const bool database_there : {false, true}) {
        SCOPED_TRACE(database_there ? "veskar.db there" : "no veskar.db");
        if (database_there) {
            chmod(folder.c_str(), 0755);
            sqlite_exec(folder + "/veskar.db", "PRAGMA journal_mode=WAL; CREATE TABLE OTHER (A INT);");
            chmod((folder + "/veskar.db").c_str(), 0666);
        }
        chmod(folder.c_str(), 0555);
        const CliRun load = run({"RO"}, true, folder);
        EXPECT_EQ(load.status, 2);
        EXPECT_NE(load.err.find("veskar.db: the folder " + folder + " cannot be written to (Permission denied)"),
                  std::string::npos)
            << load.err;
    }
    chmod(folder.c_str(), 0755);
}

// Each is refused before the question, so the existing table is kept.
TEST_F(DosFilesTest, DamagedOrUnloadableTablesAreRefusedBeforeTheDrop) {
    struct Case {
        const char *table;
        std::vector<DbfField> fields;
        DbfOptions options;
        std::string text;
    };
    std::vector<Case> cases;
    DbfOptions short_file;
    short_file.stated_count = 442;
    cases.push_back({"SHORT", kFields, short_file, "System: Dbfuse - Файл SHORT.dbf короче заголовка: 3 записей из 442"});
    cases.push_back({"SEMI", {{"A;B", 'C', 5, 0}}, {}, "System: Ora_creat - Ошибка в описании полей!"});
    cases.push_back({"COMMA", {{"A,C", 'C', 5, 0}}, {}, "System: Ora_creat - Ошибка в описании полей!"});
    std::vector<DbfField> many;
    for (int i = 0; i < 1100; ++i) many.push_back({"F" + std::to_string(i), 'C', 1, 0});
    cases.push_back({"WIDE", many, {}, "System: Dbfuse - Длина заголовка 35233 больше предельной 32767"});
    cases.push_back({"LONGREC", {{"A", 'C', 32765, 0}}, {}, "System: Dbfuse - Длина записи 32766 больше предельной 32764"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        existing(c.table);
        testsupport::write_dbf(path(std::string(c.table) + ".dbf"), c.fields, three_rows(), c.options);
        CliRun load = run({c.table});
        EXPECT_EQ(load.status, 3);
        EXPECT_NE(load.err.find(c.text), std::string::npos) << load.err;
        EXPECT_EQ(load.out.find("Уже есть такая таблица"), std::string::npos) << load.out;
        EXPECT_EQ(rows(std::string("SELECT * FROM ") + c.table), (Rows{{"keep"}}));
    }
}

// The field description and the table engine read the same fields from every layout.
TEST(DosDescription, FollowsTheEnginesReadingOfTheDescriptors) {
    testsupport::WorkingDirectory work("veskar-dos-description");
    struct Case {
        const char *what;
        DbfOptions options;
        std::vector<DbfField> fields;
        const char *description;
    };
    DbfOptions backlink, no_terminator, char_decimals, empty_slots;
    backlink.extra_header_bytes = 263;
    no_terminator.terminator = false;
    char_decimals.char_decimals = true;
    empty_slots.empty_slots = 2;
    const Case cases[] = {
        {"data after the terminator", backlink, kFields, "NAME,,C,6;NUM,,N,3;"},
        {"no terminator", no_terminator, kFields, "NAME,,C,6;NUM,,N,3;"},
        {"decimals in byte 17 of C", char_decimals, {{"NAME", 'C', 6, 2}, {"NUM", 'N', 3, 1}}, "NAME,,C,6;NUM,,N,3,1;"},
        {"a long character field", {}, {{"LONG", 'C', 300, 0}}, "LONG,,C,300;"},
        {"empty slots before the terminator", empty_slots, kFields, "NAME,,C,6;NUM,,N,3;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_dbf("T.dbf", c.fields, {}, c.options);
        EXPECT_EQ(app::Dbfstruct("T"), c.description);
        Dbfuse("T", nullptr, nullptr, 0);
        std::string engine;
        for (int i = 0; i < Cur_db->field_count; ++i) {
            const Field &field = Cur_db->fields[i];
            engine += std::string(field.name) + ",," + field.type + "," + std::to_string(field.length) +
                      (field.decimals ? "," + std::to_string(field.decimals) : "") + ";";
        }
        Dbf_close(nullptr);
        EXPECT_EQ(engine, c.description);
    }
    // The name is checked before any description is made of it.
    testsupport::write_dbf("S.dbf", {{"A;B", 'C', 5, 0}}, {});
    EXPECT_EXIT(app::Dbfstruct("S"), testing::ExitedWithCode(3), "System: Ora_creat - Ошибка в описании полей!");
    // An empty slot after fields that do not fill the record is a field without a name.
    empty_slots.extra_record_bytes = 1;
    testsupport::write_dbf("S.dbf", kFields, {}, empty_slots);
    EXPECT_EXIT(app::Dbfstruct("S"), testing::ExitedWithCode(3), "System: Ora_creat - Ошибка в описании полей!");
}

struct RealCase {
    const char *file;
    long cut;            // bytes cut from the end (-1: keep the first `keep` bytes)
    long keep;
    int status;
    const char *rows;    // rows loaded, when it loads
    const char *text;    // on standard error, when refused
};

class DosRealTables : public DosFilesTest, public testing::WithParamInterface<RealCase> {};

TEST_P(DosRealTables, Load) {
    const RealCase &c = GetParam();
    const std::string source = std::string(VESKAR_REALWORLD_DIR) + "/" + c.file + ".dbf";
    if (!apptest::file_exists(source)) GTEST_SKIP() << "no " << source;
    std::string bytes = testsupport::read_file(source);
    if (c.cut > 0) bytes.resize(bytes.size() - static_cast<std::size_t>(c.cut));
    if (c.keep > 0) bytes.resize(static_cast<std::size_t>(c.keep));
    testsupport::write_file(path("REAL.dbf"), bytes);
    CliRun load = run({"REAL"});
    EXPECT_EQ(load.status, c.status) << load.err;
    if (c.rows != nullptr) {
        EXPECT_EQ(rows("SELECT count(*) FROM REAL"), (Rows{{c.rows}}));
    }
    if (c.text != nullptr) {
        EXPECT_NE(load.err.find(c.text), std::string::npos) << load.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DosRealTables,
    testing::Values(RealCase{"no_hdr_terminator", 0, 0, 0, "7", nullptr},
                    // A salary written as 1,200.00 is no number: refused before anything changes.
                    RealCase{"utf8_nuldates_wide", 0, 0, 3, nullptr, "поле SALARIO, запись 2, значение '1,200.00'"},
                    RealCase{"kladr_socrbase", 1, 0, 0, "148", nullptr},
                    RealCase{"cbr_banks_2019", 0, 5000, 3, nullptr,
                             "System: Dbfuse - Файл REAL.dbf короче заголовка: 49 записей из 442"},
                    RealCase{"cp1251_ldid_c9", 0, 0, 0, "4", nullptr},
                    RealCase{"corrupted_tail", 0, 0, 0, "1", nullptr},
                    // Logical, memo and other fields: refused for their types, not for phantom fields.
                    RealCase{"vfp_30", 0, 0, 3, nullptr, "System: Ora_creat - Неверный тип поля!"},
                    RealCase{"char_hibyte_len", 0, 0, 3, nullptr, "System: Ora_creat - Неверный тип поля!"},
                    RealCase{"char_dec_not_hibyte", 0, 0, 3, nullptr, "System: Ora_creat - Неверный тип поля!"}),
    [](const testing::TestParamInfo<RealCase> &param_info) {
        const RealCase &c = param_info.param;
        return std::string(c.file) + (c.cut || c.keep ? "_cut" : "");
    });

}  // namespace
