// The record transfer on the real SQLite backend: values, deleted records, progress, a refused statement.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/load/workflow.h"
#include "dbf/dbf.h"
#include "tests/app/load_fixture.h"

namespace {

using apptest::cp866;
using apptest::LoadTest;
using apptest::RecordingSide;
using apptest::sqlite_rows;
using testsupport::DbfField;
using testsupport::DbfRecord;
using Rows = std::vector<std::vector<std::string>>;

class TransferTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        side_.uid = "u/p";
        side_.table = std::string("T");
    }

    RecordingSide side_;
    app::Workflow workflow_{side_};
};

const std::vector<DbfField> kFields = {{"FAM", 'C', 20}, {"SUMMA", 'N', 10, 2}, {"KOL", 'N', 4}, {"DATA", 'D', 8}};

TEST_F(TransferTest, ValuesReachTheDatabaseAsReadableText) {
    write_table("T", kFields,
                {{{cp866("Київ"), "  12.50", "  -0", "19991231"}},
                 {{"O'Brien Limit", "", "0", ""}},
                 {{"0.0", "1,5", "    ", "        "}},
                 {{cp866("Щука щавель"), "   .", "7", "20000101"}, true},
                 {{cp866("Єва Їжак"), "-3", "12", "20081220"}},
                 {{cp866("Пётр Семёнов ") + "\xFC" "5", "1", "1", "20081220"}}});
    EXPECT_EQ(workflow_.Button1Click(), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("veskar.db", "SELECT FAM, SUMMA, KOL, DATA, typeof(DATA) FROM T ORDER BY rowid"),
              (Rows{{"Київ", "12.5", "0", "19991231", "integer"},
                    {"O'Brіen Lіmіt", "0", "0", "<NULL>", "null"},
                    {" ", "1,5", "0", "<NULL>", "null"},
                    {"Єва Їжак", "-3", "12", "20081220", "integer"},
                    {"Пётр Семёнов №5", "1", "1", "20081220", "integer"}}));
}

// A value ends at its first NUL: in the record that holds one, and not in
// the records around it, by the window's rules and by the exact ones.
TEST_F(TransferTest, AValueEndsAtItsFirstNulAndOnlyInItsOwnRecord) {
    write_table("T", kFields,
                {{{"before", "1", "1", "19991231"}},
                 {{std::string("ab\0cd", 5), std::string("12\0 4", 5), std::string("\0", 1), "20000101"}},
                 {{"after", "3.5", "3", "20081220"}}});
    struct Case {
        bool exact;
        Rows rows;
    };
    for (const Case &c : {Case{false, {{"before", "1", "1", "19991231"}, {"ab", "12", "0", "20000101"},
                                       {"after", "3.5", "3", "20081220"}}},
                          Case{true, {{"before", "1", "1", "19991231"}, {"ab", "12", "<NULL>", "20000101"},
                                      {"after", "3.5", "3", "20081220"}}}}) {
        app::LoadOptions options;
        options.exact = c.exact;
        if (c.exact) options.code_page = "cp866";
        boxes_->answer({IDYES});
        EXPECT_EQ(workflow_.Button1Click(options), app::ClickEnd::Loaded);
        EXPECT_EQ(sqlite_rows("veskar.db", "SELECT FAM, SUMMA, KOL, DATA FROM T ORDER BY rowid"), c.rows)
            << "exact: " << c.exact;
    }
}

TEST_F(TransferTest, ProgressFollowsTheRecordsAndDeletedOnesAreSkipped) {
    std::vector<DbfRecord> records;
    for (int i = 1; i <= 10; ++i) records.push_back({{std::string("R").append(std::to_string(i)), std::to_string(i), "", ""}, i % 4 == 0});
    write_table("T", kFields, records);
    bool shown_at_end = false;
    boxes_->on_box = [&](const winuser::RecorderBackend::Box &) { shown_at_end = side_.progress_shown; };
    EXPECT_EQ(workflow_.Button1Click(), app::ClickEnd::Loaded);
    EXPECT_TRUE(shown_at_end);
    // Positions are set before each record: (sent x 100) / count, deleted records counted.
    EXPECT_EQ(side_.positions, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70}));
    EXPECT_FALSE(side_.progress_shown);
    EXPECT_EQ(sqlite_rows("veskar.db", "SELECT group_concat(FAM) FROM T"), (Rows{{"R1,R2,R3,R5,R6,R7,R9,R10"}}));
    EXPECT_EQ(Cur_db, nullptr);

    // Counts that do not divide a hundred: the percentage rounds down, and
    // stands for as many records as it covers.
    for (int count : {7, 250}) {
        records.clear();
        for (int i = 1; i <= count; ++i) records.push_back({{"R", std::to_string(i), "", ""}});
        write_table("T", kFields, records);
        side_.positions.clear();
        boxes_->answer({IDYES});
        EXPECT_EQ(workflow_.Button1Click(), app::ClickEnd::Loaded);
        std::vector<int> expected;
        for (int sent = 0; sent < count; ++sent) expected.push_back(sent * 100 / count);
        EXPECT_EQ(side_.positions, expected) << count << " records";
    }
}

TEST_F(TransferTest, TablesWithoutLiveRecordsStillEndWithTheMessage) {
    for (bool all_deleted : {false, true}) {
        std::vector<DbfRecord> records;
        if (all_deleted) records = {{{"a", "1", "1", ""}, true}, {{"b", "2", "2", ""}, true}};
        write_table("T", kFields, records);
        boxes_->boxes.clear();
        boxes_->answer({IDYES});
        bool shown_at_message = false;
        boxes_->on_box = [&](const winuser::RecorderBackend::Box &box) {
            if (box.caption == "MIRTAL") shown_at_message = side_.progress_shown;
        };
        EXPECT_EQ(workflow_.Button1Click(), app::ClickEnd::Loaded);
        EXPECT_TRUE(shown_at_message);
        EXPECT_EQ(side_.progress_position, 0);
        EXPECT_TRUE(side_.positions.empty());
        EXPECT_FALSE(side_.progress_shown);
        EXPECT_EQ(boxes_->boxes.back().text, "Таблица загружена в ORACLE");
        EXPECT_EQ(sqlite_rows("veskar.db", "SELECT count(*) FROM T"), (Rows{{"0"}}));
        EXPECT_EQ(Cur_db, nullptr);
    }
}

TEST_F(TransferTest, RefusedStatementStopsTheTransferAndKeepsTheRowsBeforeIt) {
    std::vector<DbfRecord> records;
    for (int i = 1; i <= 6; ++i) records.push_back({{"R" + std::to_string(i), std::to_string(i), "", ""}});
    write_table("T", kFields, records);
    // Once the table exists, the database is told to refuse the fourth record.
    ado::TADOQuery trigger(workflow_.MainConnect);
    side_.on_show_progress = [&] {
        trigger.SQL.Clear();
        trigger.SQL.Add("CREATE TRIGGER refuse BEFORE INSERT ON T WHEN NEW.SUMMA = 4 "
                        "BEGIN SELECT RAISE(ABORT, 'record four refused'); END");
        trigger.ExecSQL();
    };
    try {
        workflow_.Button1Click();
        FAIL() << "the refused statement must leave the click";
    } catch (const ado::EDatabaseError &error) {
        EXPECT_NE(std::string(error.what()).find("record four refused"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(boxes_->boxes.empty());
    EXPECT_TRUE(side_.progress_shown);
    EXPECT_EQ(side_.progress_position, 50);
    EXPECT_STREQ(Dbfname(), "T");  // the table stays open
    EXPECT_EQ(sqlite_rows("veskar.db", "SELECT group_concat(FAM) FROM T"), (Rows{{"R1,R2,R3"}}));
}

TEST_F(TransferTest, LongCharacterFieldsAndTheSampleTable) {
    const std::string long_text(290, 'x');
    write_table("T", {{"NOTE", 'C', 300}}, {{{long_text + "'end"}}});
    EXPECT_EQ(workflow_.Button1Click(), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("veskar.db", "SELECT NOTE FROM T"), (Rows{{long_text + "'end"}}));

    std::filesystem::copy_file(std::string(VESKAR_SOURCE_DIR) + "/samples/KADR.dbf", dir_ + "/KADR.dbf");
    side_.table = "KADR";
    EXPECT_EQ(workflow_.Button1Click(), app::ClickEnd::Loaded);
    const Rows counts = sqlite_rows("veskar.db", "SELECT count(*), count(DATAU), max(length(PRIMECH)) FROM KADR");
    EXPECT_EQ(counts[0][0], "285");
    EXPECT_LT(std::stoi(counts[0][1]), 285);
    EXPECT_GT(std::stoi(counts[0][2]), 255);
}

// The loader reads its table in the largest window the library takes: a
// 1 000-record table of 51-byte records in 2 reads, not the default 24.
TEST_F(TransferTest, TheTableIsReadInWindowsOfAbout32Kilobytes) {
    std::vector<DbfRecord> records;
    for (int i = 1; i <= 1000; ++i) records.push_back({{"R" + std::to_string(i), std::to_string(i), "", ""}});
    write_table("T", kFields, records);
    EXPECT_EQ(Dbf_largest_capacity(51), 642);
    const int64_t before = Dbf_block_reads;
    EXPECT_EQ(workflow_.Button1Click(), app::ClickEnd::Loaded);
    EXPECT_EQ(Dbf_block_reads - before, 2);
    EXPECT_EQ(sqlite_rows("veskar.db", "SELECT count(*), sum(SUMMA) FROM T"), (Rows{{"1000", "500500"}}));
}

}  // namespace
