// veskar-cli's own edges: its command-line and table messages, the script of two files into one
// table, the counts after a load, the terminal bar and the descriptors a field reading leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "app/cli/table_facts.h"
#include "app/cli/terminal.h"
#include "tests/app/cli_run.h"

namespace {

using apptest::CliRun;
using testsupport::DbfField;
using testsupport::DbfRecord;

class CliEdges : public apptest::CliTest {};

std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST_F(CliEdges, ItsOwnMistakesAreNamed) {
    CliRun no_value = run({"--base"});
    EXPECT_EQ(no_value.status, 1);
    EXPECT_NE(no_value.err.find("--base needs a value"), std::string::npos) << no_value.err;

    // Field numbers count from 1: the second field here has a name of blanks only.
    testsupport::write_dbf(dir_ + "/NONAME.dbf", {{"FAM", 'C', 5}, {"   ", 'C', 5}}, {{{"a", "b"}}});
    CliRun no_name = run({"--yes", "NONAME"});
    EXPECT_NE(no_name.status, 0);
    EXPECT_NE(no_name.err.find("field 2 has no name"), std::string::npos) << no_name.err;

    // A failure outside the database's (the script cannot be written) ends with its message.
    CliRun unwritable = run({"--sql", "/dev/full", "KADR"});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.err.find("veskar-cli: /dev/full: "), std::string::npos) << unwritable.err;
}

TEST_F(CliEdges, WhatIsNoTableIsCalledSo) {
    env_["VESKAR_UID"] = "u/p";
    std::string flagship = testsupport::build_dbf({{"NAME", 'C', 5}}, {{{"a"}}});
    flagship[0] = static_cast<char>(0xFB);
    flagship[8] = 0x7F;  // a header length that runs past the file
    const struct {
        const char *file;
        std::string bytes;
        const char *said;
    } cases[] = {
        {"CSV", "id,name\n1,hello world, a text file named .dbf\n", ": not a DBF table (its first bytes are no table header)"},
        {"TINY", "hi\n", ": not a DBF table (its first bytes are no table header)"},
        {"FLAG", flagship, ": a FlagShip table (version byte 0xFB) whose header the table library cannot read"},
    };
    for (const auto &c : cases) {
        testsupport::write_file(dir_ + "/" + c.file + ".dbf", c.bytes);
        const CliRun load = run({c.file});
        EXPECT_EQ(load.status, 3) << c.file;
        EXPECT_NE(load.err.find(std::string(c.file) + ".dbf" + c.said), std::string::npos) << load.err;
        const CliRun described = run({"--describe", c.file});
        EXPECT_NE(described.out.find(std::string(c.file) + ".dbf" + c.said), std::string::npos) << described.out;
    }
}

TEST_F(CliEdges, OneTableUnderTwoLetterCasesIsCreatedOnceInAScript) {
    const std::vector<DbfField> fields = {{"KOD", 'N', 4}};
    std::filesystem::create_directories(dir_ + "/a");
    std::filesystem::create_directories(dir_ + "/b");
    testsupport::write_dbf(dir_ + "/a/mid.dbf", fields, {{{"1"}}, {{"2"}}});
    testsupport::write_dbf(dir_ + "/b/MID.dbf", fields, {{{"3"}}});
    CliRun script = run({"--sql", "mid.sql", "--append", "a/mid.dbf", "b/MID.dbf"});
    EXPECT_EQ(script.status, 0) << script.err;
    const std::string sql = testsupport::read_file(dir_ + "/mid.sql");
    EXPECT_EQ(occurrences(sql, "CREATE TABLE"), 1u) << sql;
    EXPECT_EQ(occurrences(sql, "INSERT INTO"), 3u) << sql;
    EXPECT_LT(sql.find("VALUES (2)"), sql.find("VALUES (3)")) << sql;
}

// Records past the header's count, deleted ones among them, in a table larger than one read block.
TEST_F(CliEdges, TheCountsAfterALoadAddUpPastTheHeadersCount) {
    constexpr int kRecords = 1500, kStated = 1200;  // 100-byte records: 150 000 bytes, over two blocks
    std::vector<DbfRecord> records;
    int deleted = 0;
    for (int i = 1; i <= kRecords; ++i) {
        const bool gone = i % 10 == 0 || i > 1400;
        deleted += gone;
        records.push_back({{std::to_string(i), "x"}, gone});
    }
    testsupport::DbfOptions options;
    options.stated_count = kStated;
    testsupport::write_dbf(dir_ + "/WIDE.dbf", {{"KOD", 'N', 9}, {"TEXT", 'C', 90}}, records, options);

    CliRun load = run({"--yes", "--where", "KOD>100", "WIDE"});
    ASSERT_EQ(load.status, 0) << load.err;
    const std::regex counts("WIDE: (-?[0-9]+) records loaded, (-?[0-9]+) deleted skipped, (-?[0-9]+) passed over");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(load.out, match, counts)) << load.out;
    const long loaded = std::stol(match[1]), skipped = std::stol(match[2]), passed_over = std::stol(match[3]);
    EXPECT_EQ(skipped, deleted);
    EXPECT_EQ(passed_over, 100 - 10);  // KOD 1..100 less the deleted among them
    EXPECT_EQ(loaded + skipped + passed_over, kRecords);
    EXPECT_EQ(apptest::sqlite_rows(db(), "SELECT count(*) FROM WIDE")[0][0], std::to_string(loaded));
}

TEST(TerminalBar, MovesBetweenItsFirstAndLastFrameAndABoxAfterItStartsANewLine) {
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    app::TerminalProgress bar(out, true);
    bar.show(0);
    for (int position = 1; position <= 3; ++position) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));  // past the bar's redraw pause
        bar.move(position * 25, position * 1000);
    }
    bar.finish(4000, 7);
    bar.break_line();
    std::fputs("KADR: box\n", out);
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);

    const std::size_t first = text.find("  0%"), middle = text.find(" 50%  2000 records"),
                      last = text.find("100%  4000 records loaded, 7 deleted skipped");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(middle, std::string::npos) << text;
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_LT(first, middle);
    EXPECT_LT(middle, last);
    EXPECT_NE(text.find("\033[K\nKADR: box\n"), std::string::npos) << text;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(CliEdges, ReadingATablesFieldsLeavesNoDescriptorOpen) {
    const std::string kadr = dir_ + "/KADR.dbf";
    const std::size_t before = open_descriptors();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(app::read_fields(kadr).has_value());
        ASSERT_TRUE(app::read_header_facts(kadr).has_value());
    }
    EXPECT_FALSE(app::read_fields(dir_ + "/none.dbf").has_value());
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
