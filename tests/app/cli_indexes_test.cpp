// veskar-cli --indexes and --index into SQLite: a table's NTX indexes become indexes of the loaded table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/cli_run.h"
#include "tests/support/index_builder.h"

namespace {

using apptest::sqlite_rows;

// Loads a copy of a real table with veskar-cli and checks which NTX files beside it become SQLite
// indexes. build() makes an index file, and a test may then change its key or its stamp; after
// run(), columns(), indexes() and plan() ask the database itself what was made. An index is
// expected where the server can express its key and its stamp agrees with the table's; naming the
// file with --index does away with the stamp's say, but not with the key's. Without the real table
// the tests are skipped.
class CliIndexes : public apptest::CliTest {
protected:
    // Overriding SetUp replaces the fixture's own, so that one is called first; the copy below
    // goes into its folder.
    void SetUp() override {
        CliTest::SetUp();
        const std::filesystem::path table = std::filesystem::path(VESKAR_REALWORLD_DIR) / "kladr_socrbase.dbf";
        if (!std::filesystem::exists(table)) GTEST_SKIP() << "no real-world tables";
        std::filesystem::copy_file(table, dir_ + "/SOCR.dbf");
        // The copy takes over the permissions of its source, which may be read-only, while
        // building an index also writes to the table. The add option leaves the other permission
        // bits as they are.
        std::filesystem::permissions(dir_ + "/SOCR.dbf", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }

    // Makes index.ntx for SOCR with the given key. The assertion ends only this helper when a
    // build fails; the calling test is marked as failed but runs on.
    void build(const std::string &index, const std::string &key) {
        ASSERT_TRUE(testsupport::build_index(dir_, "SOCR", index, key)) << index;
    }

    // The columns of the index, in order.
    std::vector<std::string> columns(const std::string &index) const {
        std::vector<std::string> names;
        // seqno is the column's place in the key, so the order of the result counts in
        // comparisons. An index that does not exist gives no rows and so an empty list.
        for (const auto &row : sqlite_rows(db(), "SELECT name FROM pragma_index_info('" + index + "') ORDER BY seqno"))
            names.push_back(row[0]);
        return names;
    }

    // Sorted by name, so that a whole list can be compared. Indexes SQLite makes by itself would
    // be listed too, so an exact match also says there are none of those.
    std::vector<std::string> indexes() const {
        std::vector<std::string> names;
        for (const auto &row : sqlite_rows(db(), "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name"))
            names.push_back(row[0]);
        return names;
    }

    std::string plan(const std::string &query) const {
        std::string text;
        // The last column of each row holds the readable step, such as the index used; the ones
        // before it are numbers.
        for (const auto &row : sqlite_rows(db(), "EXPLAIN QUERY PLAN " + query)) text += row.back() + "\n";
        return text;
    }
};

TEST_F(CliIndexes, AKeyOfFieldsBecomesAnIndexOnTheirColumnsInOrderThatTheServerUses) {
    build("SNLEV", "SOCRNAME+LEVEL");
    const apptest::CliRun result = run({"--indexes", "--report", "r.csv", "SOCR"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(columns("SOCR_SNLEV"), (std::vector<std::string>{"SOCRNAME", "LEVEL"}));
    // SOCRNAME is the first column of the index, so a condition on it alone is enough for SQLite
    // to use it.
    EXPECT_NE(plan("SELECT * FROM SOCR WHERE SOCRNAME='улица'").find("USING INDEX SOCR_SNLEV"), std::string::npos)
        << plan("SELECT * FROM SOCR WHERE SOCRNAME='улица'");
    EXPECT_NE(result.out.find("records loaded, 0 deleted skipped, 1 index made in "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("SOCR: index SOCR_SNLEV (SOCRNAME,LEVEL) made from SNLEV.ntx\n"), std::string::npos)
        << result.out;
    const std::string report = testsupport::read_file(dir_ + "/r.csv");
    // The text stands in quotes because the column list has a comma in it, which would otherwise
    // split the report's field.
    EXPECT_NE(report.find(",\"index SOCR_SNLEV (SOCRNAME,LEVEL) made from SNLEV.ntx\","), std::string::npos)
        << report;
}

TEST_F(CliIndexes, AStaleIndexIsPassedOverWithALineUnlessNamed) {
    build("SN", "SOCRNAME");
    testsupport::make_index_stale(dir_ + "/SN.ntx");
    apptest::CliRun result = run({"--indexes", "SOCR"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(indexes().empty());
    EXPECT_NE(result.out.find("0 indexes made, 1 not in "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nSOCR: SN.ntx passed over: its stamp is not the table's"), std::string::npos)
        << result.out;

    // The first run has made the table, so --yes is needed to replace it. Naming the file loads
    // the same stale index that --indexes passed over.
    result = run({"--yes", "--index", "SN.ntx", "SOCR"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(columns("SOCR_SN"), std::vector<std::string>{"SOCRNAME"});
}

TEST_F(CliIndexes, TheDescriptionListsTheIndexesALoadWouldMakeAndThoseItWouldPassOver) {
    // Each build's close gives the table a new stamp: the index meant to agree with it is built last.
    build("SN", "SOCRNAME");
    build("SNLEV", "SOCRNAME+LEVEL");
    testsupport::make_index_stale(dir_ + "/SN.ntx");
    // A description has no connection to learn the server from, so --dialect says whose statements
    // to show.
    const apptest::CliRun result = run({"--describe", "--dialect", "sqlite", "--indexes", "SOCR"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\n  CREATE INDEX SOCR_SNLEV ON SOCR (SOCRNAME,LEVEL)  -- from SNLEV.ntx\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\n  SN.ntx passed over: its stamp is not the table's"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(db())) << "a description connects to nothing";
}

TEST_F(CliIndexes, AnotherTablesIndexInTheFolderIsLeftAloneAndANamedOneIsRefusedWithItsField) {
    build("SN", "SOCRNAME");
    // Only the key text in the file is changed: it now names FAM and IM, which SOCR does not have,
    // as an index of some other table would.
    testsupport::set_index_key(dir_ + "/SN.ntx", "FAM+IM");
    apptest::CliRun result = run({"--indexes", "SOCR"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("SN.ntx"), std::string::npos) << result.out;

    // The same file that --indexes left without a word now gets a line with the reason. The load
    // still ends with 0, because the rows went in.
    result = run({"--yes", "--index", "SN.ntx", "SOCR"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("SOCR: SN.ntx (FAM+IM): no index: its key names FAM, which is no field of the table"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(indexes().empty());
}

TEST_F(CliIndexes, OtherWritersExpressionsBecomeExpressionIndexesWhereTheServerSaysTheSame) {
    struct Case {
        const char *key;
        bool made;
        const char *line;
    };
    // LEFT(SOCRNAME,3) and @4SCNAME both mean leading characters and become substr from position 1
    // with length 3 and 4. UPPER has no such twin: SQLite's own upper() changes ASCII letters
    // only, and the values here are Cyrillic.
    const std::vector<Case> cases = {
        {"LEFT(SOCRNAME,3)+LEVEL", true, "index SOCR_K (substr(SOCRNAME,1,3),LEVEL) made from K.ntx"},
        {"@4SCNAME", true, "index SOCR_K (substr(SCNAME,1,4)) made from K.ntx"},
        {"UPPER(SOCRNAME)", false, "K.ntx (UPPER(SOCRNAME)): no index: the server (sqlite) has no index that says UPPER(SOCRNAME)"},
        {"STR(LEVEL,5)+SOCRNAME", false,
         "K.ntx (STR(LEVEL,5)+SOCRNAME): no index: the server (sqlite) has no index that says STR(LEVEL,5)"},
    };
    for (const Case &c : cases) {
        // The file is built with a plain field as its key, and the expression of the case is
        // written into it afterwards.
        build("K", "SOCRNAME");
        testsupport::set_index_key(dir_ + "/K.ntx", c.key);
        const apptest::CliRun result = run({"--yes", "--indexes", "SOCR"});
        ASSERT_EQ(result.status, 0) << c.key << result.err;
        EXPECT_NE(result.out.find("SOCR: " + std::string(c.line) + "\n"), std::string::npos) << c.key << result.out;
        // The refused cases follow ones that made SOCR_K. The list must be empty again because
        // --yes replaces the table and dropping a table drops its indexes.
        EXPECT_EQ(indexes(), c.made ? std::vector<std::string>{"SOCR_K"} : std::vector<std::string>{}) << c.key;
        // --indexes takes what it finds in the folder, so the file of one case must be gone before
        // the next.
        std::filesystem::remove(dir_ + "/K.ntx");
    }
}

TEST_F(CliIndexes, AnAtomicReplaceBuildsTheIndexAgainUnderItsOwnName) {
    build("SN", "SOCRNAME");
    // The first round creates the table, the second replaces it while the old index still exists.
    // Index names are unique in a whole SQLite database, so the new table's index cannot simply
    // take the old one's name at once.
    for (int load = 0; load < 2; ++load) {
        const apptest::CliRun result = run({"--yes", "--atomic", "--indexes", "SOCR"});
        ASSERT_EQ(result.status, 0) << load << result.err;
        EXPECT_EQ(indexes(), std::vector<std::string>{"SOCR_SN"}) << load << result.out;
    }
    EXPECT_EQ(sqlite_rows(db(), "SELECT COUNT(*) FROM SOCR")[0][0], "148");
}

TEST_F(CliIndexes, AScriptCreatesTheIndexesAfterTheRowsAreCommitted) {
    build("SN", "SOCRNAME");
    const apptest::CliRun result = run({"--sql", "s.sql", "--dialect", "postgresql", "--indexes", "SOCR"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string script = testsupport::read_file(dir_ + "/s.sql");
    // The last COMMIT is the one that counts. If there were none, rfind would give npos, the
    // largest value, and the comparison with the index's position would fail.
    const std::size_t commit = script.rfind("COMMIT;\n");
    const std::size_t index = script.find("CREATE INDEX SOCR_SN ON SOCR (SOCRNAME);\n");
    ASSERT_NE(index, std::string::npos) << script;
    EXPECT_LT(commit, index);
    // Together with the line above this fixes the order: last insert, last commit, index. A script
    // without inserts fails here too, again through npos.
    EXPECT_LT(script.rfind("INSERT INTO "), commit);
    EXPECT_NE(result.out.find("SOCR: index SOCR_SN (SOCRNAME) written from SN.ntx"), std::string::npos) << result.out;
}

}  // namespace
