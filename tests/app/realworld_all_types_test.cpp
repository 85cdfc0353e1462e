// Every real-world table that loads with --all-types: its record count and values of each of its field types, memos included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/load/workflow.h"
#include "tests/app/load_fixture.h"

namespace {

using apptest::LoadTest;
using apptest::RecordingSide;
using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

struct Value {
    const char *column;  // an expression over the table's columns
    int row;             // counted from 0 in the order the records were sent
    const char *stored;  // "<NULL>" for NULL
};

struct LoadedTable {
    const char *name;
    const char *rows;
    std::vector<Value> values;
};

app::LoadOptions all_types() {
    app::LoadOptions options;
    options.field_types = app::FieldTypes::All;
    return options;
}

// Copies the real table `name` and its memo file into `dir`; false when the corpus is missing.
bool copy_table(const std::string &name, const std::string &dir) {
    const std::string folder = VESKAR_REALWORLD_DIR;
    if (!apptest::file_exists(folder + "/" + name + ".dbf")) return false;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().stem() != name) continue;
        const std::string copy = dir + "/" + entry.path().filename().string();
        std::filesystem::copy_file(entry.path(), copy);
        chmod(copy.c_str(), 0644);  // as the other real-world suites do with the read-only originals
    }
    return true;
}

class RealWorldAllTypes : public LoadTest, public testing::WithParamInterface<LoadedTable> {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        if (!copy_table(GetParam().name, dir_)) GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;
        side_.uid = "u/p";
        side_.table = GetParam().name;
    }

    RecordingSide side_;
};

TEST_P(RealWorldAllTypes, LoadsWithItsValues) {
    const LoadedTable &table = GetParam();
    app::Workflow workflow(side_);
    ASSERT_EQ(workflow.Button1Click(all_types()), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("veskar.db", std::string("SELECT count(*) FROM ") + table.name), (Rows{{table.rows}}));
    for (const Value &value : table.values) {
        EXPECT_EQ(sqlite_rows("veskar.db", std::string("SELECT ") + value.column + " FROM " + table.name +
                                               " LIMIT 1 OFFSET " + std::to_string(value.row)),
                  (Rows{{value.stored}}))
            << value.column << " in row " << value.row;
    }
}

// Expected values read from the files' bytes: C through the cp866 to cp1251
// conversion (Latin i becomes Cyrillic і), N and F as numbers, D as its
// digits, L as T or F, M as the memo's text.
INSTANTIATE_TEST_SUITE_P(
    Tables, RealWorldAllTypes,
    testing::Values(
        // Refused without --all-types for their field types.
        LoadedTable{"cars_all_deleted", "0", {}},
        LoadedTable{"count_lt_actual",
                    "3",  // the header says 1
                    {{"TESTBOOL", 0, "T"}, {"TESTBOOL", 1, "F"}, {"TESTTEXT", 0, "test0"},
                     {"TESTDATE", 0, "20180101"}, {"TESTNUM", 0, "42"}, {"TESTFLOAT", 0, "42.01"},
                     {"TESTFLOAT", 1, "43.02"}}},
        LoadedTable{"customs_tir_im",
                    "1",
                    {{"N_MDP", 0, "71495076"}, {"W_LIST_NO", 0, "3"}, {"G542", 0, "20120906"},
                     {"ONLYONEGDS", 0, "F"}, {"FOREIGN_PL", 0, "F"}}},
        LoadedTable{"customs_tir_im_noeof",
                    "1",  // no end-of-file byte
                    {{"N_MDP", 0, "71655403"}, {"W_LIST_NO", 0, "3"}, {"G542", 0, "20120926"},
                     {"ONLYONEGDS", 0, "F"}}},
        // Columns named ORDER and DESC, quoted as SQLite's keywords.
        LoadedTable{"dbase_83", "67", {{"\"ORDER\"", 1, "26"}, {"length(\"DESC\")", 1, "1268"}}},
        LoadedTable{"dbase_8b",
                    "10",
                    {{"CHARACTER", 0, "One"}, {"NUMERICAL", 0, "1"}, {"DATE", 0, "19700101"}, {"LOGICAL", 0, "T"},
                     {"LOGICAL", 1, "T"}, {"LOGICAL", 2, "<NULL>"}, {"FLOAT", 0, "1.23456789012346"},
                     {"FLOAT", 1, "2"}, {"MEMO", 0, "Fіrst memo"}, {"MEMO", 9, "<NULL>"}}},
        LoadedTable{"foxpro_f5",
                    "975",
                    {{"NF", 0, "1"}, {"SEXE", 0, "h"}, {"DATN", 0, "19510113"}, {"OBSE", 0, "<NULL>"},
                     {"substr(OBSE, 1, 45)", 1, "El meu pare.\r\nGuerra: \r\n- hі va per sant joan"},
                     {"count(OBSE)", 0, "211"}}},
        LoadedTable{"nul_in_numeric",
                    "2",
                    {{"INT_FLD", 0, "25"}, {"CHR_FLD", 0, "test"}, {"DTE_FLD", 0, "20060507"}, {"BLN_FLD", 0, "T"}}},
        LoadedTable{"ru_books_f5",
                    "2",
                    {{"ID", 0, "1"},
                     {"BOOK", 0, "Рефакторинг. Улучшение существующего кода"},
                     {"BOOK", 1, "Регулярные выражения. Сборник рецептов"},
                     {"AUTHOR", 0, "Мартин Фаулер,Кент Бек,Джон Браун,Вильям Апдайк,Дон Робертс"},
                     {"DATE", 0, "19990807"}}},
        LoadedTable{"trailing_after_eof",
                    "4",
                    {{"ID", 0, "1"}, {"STRFIELD", 0, "Strіng data 01"}, {"LOGICFIELD", 0, "T"},
                     {"LOGICFIELD", 2, "<NULL>"}, {"LOGICFIELD", 3, "F"}, {"DATEFIELD", 0, "19090318"}}},
        // cp1251 text, memo included, read as the cp866 the loader takes every table for.
        LoadedTable{"ua_invoices_cp1251",
                    "3416",
                    {{"DATE_REG", 0, "20180702"}, {"NUMBER", 0, "626"}, {"TYPE", 2919, "1"},
                     {"REASON", 0, "<NULL>"}, {"substr(REASON, 1, 8)", 3337, "ґюъєьхэЄ"}, {"count(REASON)", 0, "79"}}},
        LoadedTable{"ua_payroll_errors",
                    "55",  // 616 records, 561 of them deleted
                    {{"KOD_SETUP1", 0, "61"}, {"WORK_CAL", 0, "F"}, {"P1", 0, "T"}, {"DATE_ACC", 0, "20000131"}}},
        LoadedTable{"vfp_30",
                    "34",
                    {{"ACCESSNO", 0, "1999.1"}, {"ACQVALUE", 8, "8"}, {"CATDATE", 0, "19990305"},
                     {"UPDATED", 0, "20060420171305"}, {"FLAGDATE", 0, "<NULL>"}, {"WEBINCLUDE", 0, "F"},
                     {"APPNOTES", 0, "<NULL>"},
                     {"substr(APPNOTES, 1, 30)", 10, "Thіs photograph іs іn good con"},
                     {"count(APPNOTES)", 0, "12"}}},
        LoadedTable{"char_dec_not_hibyte",
                    "16",
                    {{"NAME", 0, "GEO_1"}, {"KURVFORM", 2, "2"}, {"HOVER", 0, "F"}}},
        // Loaded without the option too, and the same with it.
        LoadedTable{"cp1251_ldid_c9", "4", {{"RN", 0, "1"}, {"NAME", 0, "рьсєырЄюЁэю-яюышъышэшўхёъюх"}}},
        LoadedTable{"cbr_banks_2019", "442", {{"REGN", 0, "1"}, {"NAME_B", 0, "АО ЮниКредит Банк"}}},
        LoadedTable{"cbr_f101_2020", "10", {{"REGN", 0, "1"}, {"PLAN", 0, "А"}, {"DT", 0, "20190801"}}},
        LoadedTable{"char300_hibyte",
                    "1",
                    {{"F2", 0, "G1019M1225"}, {"F4", 0, "65290963.74"}, {"F6", 0, "20190913"}}},
        LoadedTable{"customs_gds_im", "5", {{"N_MDP", 0, "71495076"}, {"W_LIST_NO", 0, "3"}}},
        LoadedTable{"hdr_plus1_char254", "3", {{"CHAR1", 0, "fіrst char"}}},
        LoadedTable{"kladr_socrbase", "148", {{"LEVEL", 0, "1"}, {"SOCRNAME", 0, "Автономный округ"}}},
        LoadedTable{"no_hdr_terminator", "7", {{"name", 0, "North Amerіca"}}},
        LoadedTable{"nul_in_char", "3", {{"TXTCOL", 0, "1234test"}}},
        LoadedTable{"num_lone_point", "10", {{"ID", 0, "1"}}},
        LoadedTable{"persian_iransystem", "193", {{"KHD_CODE", 0, "5 2 2 1"}, {"KHD_STASHI", 2, "3"}}},
        LoadedTable{"ru_billing_060",
                    "1",
                    {{"SCALA", 0, "LC"}, {"BAN", 0, "444"}, {"DATE", 0, "20190131"},
                     {"SERVICE", 0, "Местные звонки (голос)"}}},
        LoadedTable{"utf8_nuldates_wide",
                    "3",
                    {{"SOCIO", 0, "32144"}, {"FECNACIM", 1, "19691231"}, {"SALARIO", 0, "1.55"}}}),
    [](const testing::TestParamInfo<LoadedTable> &param_info) { return std::string(param_info.param.name); });

// Still refused with --all-types, each for the reason named: by the table
// library, or by the database for the statement the load builds.
struct RefusedTable {
    const char *name;
    const char *message;
    bool by_database = false;
};

class RealWorldStillRefused : public LoadTest, public testing::WithParamInterface<RefusedTable> {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        if (!copy_table(GetParam().name, dir_)) GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;
        side_.uid = "u/p";
        side_.table = GetParam().name;
    }

    RecordingSide side_;
};

TEST_P(RealWorldStillRefused, EndsWithItsReason) {
    app::Workflow workflow(side_);
    if (!GetParam().by_database) {
        EXPECT_EXIT(workflow.Button1Click(all_types()), testing::ExitedWithCode(3),
                    std::string("System: ") + GetParam().message);
        return;
    }
    try {
        workflow.Button1Click(all_types());
        ADD_FAILURE() << "loaded";
    } catch (const ado::EDatabaseError &error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RealWorldStillRefused,
    testing::Values(RefusedTable{"char_hibyte_len", "Ora_creat - Неверный тип поля! Поле TS, тип 7"},
                    RefusedTable{"cyrillic_type_byte", "Ora_creat - Неверный тип поля! Поле WRNG_FLD, тип 0xD1"},
                    // Field names that are not plain identifiers (UTF-8 letters; a minus).
                    RefusedTable{"utf8_cyrillic", "Ora_creat - Ошибка в описании полей!"},
                    RefusedTable{"reclen_short", "Ora_creat - Ошибка в описании полей!"},
                    // Point_ID twice: refused before anything is dropped.
                    RefusedTable{"dbase_03_deleted", "Ora_creat - Ошибка в описании полей!"}),
    [](const testing::TestParamInfo<RefusedTable> &param_info) { return std::string(param_info.param.name); });

}  // namespace
