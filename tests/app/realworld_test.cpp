// Real tables from outside the project loaded through the workflow: cp866 text, odd headers, refused field types.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/load/workflow.h"
#include "tests/app/load_fixture.h"

namespace {

using apptest::LoadTest;
using apptest::RecordingSide;
using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

struct RealTable {
    const char *name;
    const char *rows;        // rows loaded, or nullptr when the file is refused
    const char *first_text;  // a column value of the first row, or the refusal
    const char *column;
};

class RealWorldTest : public LoadTest, public testing::WithParamInterface<RealTable> {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        const std::string source = std::string(VESKAR_REALWORLD_DIR) + "/" + GetParam().name + ".dbf";
        if (!apptest::file_exists(source)) GTEST_SKIP() << "no " << source;
        const std::string copy = dir_ + "/" + GetParam().name + ".dbf";
        std::filesystem::copy_file(source, copy);
        chmod(copy.c_str(), 0644);  // the originals are read-only; the copies are the tests' own
        side_.uid = "u/p";
        side_.table = GetParam().name;
    }

    RecordingSide side_;
};

TEST_P(RealWorldTest, Loads) {
    const RealTable &table = GetParam();
    app::Workflow workflow(side_);
    if (table.rows == nullptr) {
        EXPECT_EXIT(workflow.Button1Click(), testing::ExitedWithCode(3), std::string("System: ") + table.first_text);
        return;
    }
    EXPECT_EQ(workflow.Button1Click(), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("veskar.db", std::string("SELECT count(*) FROM ") + table.name), (Rows{{table.rows}}));
    EXPECT_EQ(sqlite_rows("veskar.db", std::string("SELECT ") + table.column + " FROM " + table.name + " LIMIT 1"),
              (Rows{{table.first_text}}));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RealWorldTest,
    testing::Values(RealTable{"kladr_socrbase", "148", "Автономный округ", "SOCRNAME"},
                    RealTable{"cbr_banks_2019", "442", "АО ЮниКредит Банк", "NAME_B"},
                    RealTable{"ru_billing_060", "1", "Местные звонки (голос)", "SERVICE"},
                    RealTable{"customs_tir_im", nullptr, "Ora_creat - Неверный тип поля!", nullptr},
                    RealTable{"utf8_cyrillic", nullptr, "Ora_creat - Ошибка в описании полей!", nullptr},
                    // Seven records and no end-of-file byte.
                    RealTable{"no_hdr_terminator", "7", "North Amerіca", "name"}),
    [](const testing::TestParamInfo<RealTable> &param_info) { return std::string(param_info.param.name); });

}  // namespace
