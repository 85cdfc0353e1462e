// Index files byte for byte: header, page layout, tree shapes of the level plan, key composition in the build.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "ntx_fixture.h"
#include "sort_support.h"

namespace ntxtest {
namespace {

using Build = NtxTest;

// Keys KEY0001, KEY0002, ... padded to `width`, in record order.
std::vector<std::string> ascending(int count, int width) {
    std::vector<std::string> keys;
    for (int i = 1; i <= count; ++i) {
        std::string key = std::to_string(100000 + i).substr(1);
        key.resize(static_cast<std::size_t>(width), ' ');
        keys.push_back(key.substr(0, static_cast<std::size_t>(width)));
    }
    return keys;
}

// Builds IDX.ntx over table T with the expression and gives the file read back.
Tree build(const std::string &expression = "KEY") {
    Dbfuse("T", nullptr, nullptr, 0);
    EXPECT_EQ(Ntx_creat(expression.c_str(), "IDX", 100, -1), 0);
    EXPECT_EQ(Cur_db->changed, 1);
    Dbf_close(nullptr);
    return Tree("IDX.ntx");
}

std::vector<int> counts_of(const Tree &tree, std::vector<int32_t> offsets) {
    std::vector<int> counts;
    for (int32_t offset : offsets) counts.push_back(static_cast<int>(tree.page(offset).items.size()));
    return counts;
}

TEST_F(Build, TheIndexOfAnEmptyTableIsAHeaderAndOneEmptyPage) {
    const DbfOptions options = testsupport::dated_options();
    write_keys("T", {}, 10, {}, options);
    Dbfuse("T", nullptr, nullptr, 0);
    Ntx_creat("KEY", "IDX.old", 100, -1);  // the extension is cut at the first "."
    const std::string stamp(Stamp, 7);
    Dbf_close(nullptr);
    const Tree tree("IDX.ntx");
    ASSERT_EQ(tree.bytes.size(), 2048u);
    EXPECT_EQ(get16(tree.bytes, 0), 6);
    EXPECT_EQ(get16(tree.bytes, 2), 1);
    EXPECT_EQ(tree.root, 1024);
    EXPECT_EQ(get32(tree.bytes, 8), 0);
    EXPECT_EQ(tree.item_size, 18);
    EXPECT_EQ(tree.key_length, 10);
    EXPECT_EQ(get16(tree.bytes, 16), 0);
    EXPECT_EQ(tree.maximum, 50);
    EXPECT_EQ(tree.half, 25);
    EXPECT_EQ(tree.expression, "KEY");
    EXPECT_EQ(tree.stamp, std::string("\x08\x0c\x14\x05\x09\x09\0", 7));
    EXPECT_EQ(tree.stamp, stamp);
    EXPECT_EQ(tree.bytes.substr(22 + 3, 279 - 25), std::string(279 - 25, '\0'));
    EXPECT_EQ(tree.bytes.substr(286, 1024 - 286), std::string(1024 - 286, '\0'));
    // The empty root: count 0, the whole offset table, zeros after it.
    EXPECT_EQ(get16(tree.bytes, 1024), 0);
    for (int k = 0; k <= 50; ++k) EXPECT_EQ(get16(tree.bytes, 1024 + 2 + 2 * k), 104 + 18 * k);
    EXPECT_EQ(get16(tree.bytes, 1024 + 2 + 2 * 50), 1004);  // the last slot ends at 1022
    EXPECT_EQ(tree.bytes.substr(1024 + 104), std::string(1024 - 104, '\0'));
}

TEST_F(Build, KeyLengthTenLaysOutTheTreesOfThePlan) {
    struct Case {
        int records;
        int32_t root;
        std::vector<int32_t> leaves;
        std::vector<int> leaf_counts;
        std::vector<int> root_keys;  // positions in key order, from 1
    };
    for (const Case &c : std::vector<Case>{
             {1, 1024, {1024}, {1}, {1}},
             {50, 1024, {1024}, {50}, {}},
             {51, 3072, {1024, 2048}, {25, 25}, {26}},
             {100, 4096, {1024, 2048, 3072}, {33, 33, 32}, {34, 68}},
         }) {
        SCOPED_TRACE(c.records);
        const auto keys = ascending(c.records, 10);
        write_keys("T", keys, 10);
        const Tree tree = build();
        EXPECT_EQ(tree.root, c.root);
        EXPECT_EQ(static_cast<long>(tree.bytes.size()), c.root + 1024);
        EXPECT_EQ(tree.sequence, sorted_items(keys));
        EXPECT_TRUE(tree.offsets_in_order);
        EXPECT_EQ(counts_of(tree, c.leaves), c.leaf_counts);
        const Page &root = tree.page(c.root);
        if (c.leaves.size() > 1) {
            EXPECT_EQ(root.children, c.leaves);
            ASSERT_EQ(root.items.size(), c.root_keys.size());
            for (std::size_t k = 0; k < c.root_keys.size(); ++k) EXPECT_EQ(root.items[k].recno, c.root_keys[k]);
        }
        // Slot n of every page carries only its child; past it the page is zero.
        for (const auto &[offset, page] : tree.pages) {
            const int n = static_cast<int>(page.items.size());
            const std::size_t rightmost = offset + 104 + 18 * n;
            EXPECT_EQ(tree.bytes.substr(rightmost + 4, 14), std::string(14, '\0'));
            EXPECT_EQ(tree.bytes.substr(rightmost + 18, 1024 - (104 + 18 * (n + 1))),
                      std::string(1024 - (104 + 18 * (n + 1)), '\0'));
        }
    }
}

TEST_F(Build, TwoThousandSixHundredRecordsMakeThreeLevels) {
    const auto keys = make_keys(2600, 10, 3);
    write_keys("T", keys, 10);
    const Tree tree = build();
    EXPECT_EQ(tree.root, 107 * 1024);
    EXPECT_EQ(tree.bytes.size(), 108u * 1024);
    EXPECT_EQ(tree.depth(), 3);
    EXPECT_TRUE(tree.leaves_level());
    EXPECT_EQ(tree.sequence, sorted_items(keys));
    const Page &root = tree.page(tree.root);
    ASSERT_EQ(root.items.size(), 2u);
    EXPECT_EQ(counts_of(tree, root.children), (std::vector<int>{34, 33, 33}));
    std::vector<int> leaves;
    for (const auto &[offset, page] : tree.pages) {
        if (page.depth == 3) leaves.push_back(static_cast<int>(page.items.size()));
    }
    ASSERT_EQ(leaves.size(), 103u);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), 25), 26);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), 24), 77);
    // Written in order: the first 26 leaves (by offset) take one item more.
    std::vector<int> by_offset;
    for (const auto &[offset, page] : tree.pages) {
        if (page.depth == 3) by_offset.push_back(static_cast<int>(page.items.size()));
    }
    EXPECT_TRUE(std::all_of(by_offset.begin(), by_offset.begin() + 26, [](int n) { return n == 25; }));
}

TEST_F(Build, TheLevelPlanOfTheExample) {
    Iarray quotas = nullptr, extras = nullptr;
    I_ASIZE(&quotas, 3);
    I_ASIZE(&extras, 3);
    EXPECT_EQ(Reindex_levels(2600, 50, 3, quotas, extras), 107);
    EXPECT_EQ(std::vector<int>(quotas + 1, quotas + 4), (std::vector<int>{50, 33, 24}));
    EXPECT_EQ(std::vector<int>(extras + 1, extras + 4), (std::vector<int>{0, 1, 26}));
    I_FREE(&quotas);
    I_FREE(&extras);
}

TEST_F(Build, KeyLengthFourFillsAPageExactly) {
    const auto keys = ascending(72, 4);
    write_keys("T", keys, 4);
    const Tree tree = build();
    EXPECT_EQ(tree.maximum, 72);
    EXPECT_EQ(tree.root, 1024);
    EXPECT_EQ(tree.page(1024).items.size(), 72u);
    EXPECT_EQ(get16(tree.bytes, 1024 + 2), 148);
    EXPECT_EQ(get16(tree.bytes, 1024 + 2 + 2 * 72) + 12, 1024);  // the rightmost slot ends the page
    EXPECT_EQ(tree.sequence, sorted_items(keys));
}

TEST_F(Build, EveryShapeOfTreeHoldsEveryRecordOnce) {
    // Sizes around the level boundaries for short and long keys (maximum 50, 8 and 4).
    for (int key_length : {10, 100, 194}) {
        for (int records : {2, 9, 10, 49, 50, 51, 52, 99, 101, 149, 150, 151, 499, 2551, 2552, 3000}) {
            SCOPED_TRACE(testing::Message() << key_length << " / " << records);
            const auto keys = make_keys(records, key_length, static_cast<unsigned>(records), 3);
            write_keys("T", keys, key_length);
            const Tree tree = build();
            EXPECT_TRUE(tree.leaves_level());
            EXPECT_EQ(tree.sequence, sorted_items(keys));
            EXPECT_EQ(static_cast<std::size_t>(tree.root / 1024), tree.pages.size());
            EXPECT_EQ(static_cast<long>(tree.bytes.size()), tree.root + 1024);
            for (const auto &[offset, page] : tree.pages) {
                EXPECT_LE(static_cast<int>(page.items.size()), tree.maximum);
                EXPECT_GE(page.items.size(), 1u);
            }
        }
    }
}

TEST_F(Build, EqualKeysFollowRecordOrderAndDeletedRecordsAreIndexed) {
    write_keys("T", {"B", "A", "B", "A", "B"}, 3, {2, 3});
    const Tree tree = build();
    std::vector<int> order;
    for (const Item &item : tree.sequence) order.push_back(item.recno);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3, 5}));
}

TEST_F(Build, NumericFieldsAreRightJustifiedWithZerosAndPrefixesCut) {
    testsupport::write_dbf("T.dbf", {{"NAME", 'C', 10, 0}, {"CODE", 'C', 6, 0}, {"SUM", 'N', 8, 2}},
                           {{{"IVANOV", "ABCDEF", "12.50"}}, {{"PETROV", "XYZ", ""}}});
    const Tree tree = build("NAME+@3CODE+SUM+#ANY+@3SUM");
    EXPECT_EQ(tree.key_length, 10 + 3 + 8 + 0 + 3);
    ASSERT_EQ(tree.sequence.size(), 2u);
    EXPECT_EQ(tree.sequence[0].key, "IVANOV    ABC00012.50000");
    EXPECT_EQ(tree.sequence[1].key, "PETROV    XYZ00000000000");
}

TEST_F(Build, TheKeyFunctionGivesTheTextOfHashItems) {
    Ntxsetkeyfn([](const char *name, Hstr *text) {
        STRCPY(text, std::strcmp(name, "TWO") == 0 ? "2" : "1");
        return 2;  // the text is filled with blanks to this length
    });
    write_keys("T", {"b", "a"}, 1);
    const Tree tree = build("#TWO+KEY");
    EXPECT_EQ(tree.key_length, 3);
    EXPECT_EQ(tree.sequence, (std::vector<Item>{{"2 a", 2}, {"2 b", 1}}));
}

TEST_F(Build, TheRunFileLivesOnlyDuringTheBuild) {
    static bool seen_during = false;
    Ntxsetkeyfn([](const char *, Hstr *) {
        seen_during = seen_during || !run_files_in(".").empty();
        return 0;
    });
    write_keys("T", make_keys(800, 10, 5), 10);  // more than the 731 items of one half
    build("KEY+#PROBE");
    EXPECT_TRUE(seen_during);
    EXPECT_TRUE(run_files_in(".").empty());
}

TEST_F(Build, ARebuildOnAGivenHandleCutsTheFileAndLeavesTheHandleAtItsEnd) {
    write_keys("T", ascending(60, 10), 10);
    testsupport::write_file("IDX.ntx", std::string(40 * 1024, 'x'));
    const int handle = ::open("IDX.ntx", O_RDWR);
    Dbfuse("T", nullptr, nullptr, 0);
    Dbfgoto(7);
    Ntx_creat("KEY", "IDX", 100, handle);
    EXPECT_EQ(Dbfrecno(), 7);  // positioned as before
    EXPECT_EQ(::lseek(handle, 0, SEEK_CUR), 5 * 1024);  // three leaves and the root
    EXPECT_EQ(::write(handle, "", 0), 0);
    EXPECT_EQ(::close(handle), 0);
    Dbf_close(nullptr);
    const Tree tree("IDX.ntx");
    EXPECT_EQ(tree.bytes.size(), 5u * 1024);
    EXPECT_EQ(tree.sequence.size(), 60u);
}

TEST_F(Build, ABuildAfterRunningOffTheEndStillVisitsEveryRecord) {
    write_keys("T", ascending(5, 10), 10);
    Dbfuse("T", nullptr, nullptr, 0);
    Ntxskip(10);
    ASSERT_TRUE(Dbfeof());
    Ntx_creat("KEY", "IDX", 100, -1);
    Dbf_close(nullptr);
    EXPECT_EQ(Tree("IDX.ntx").sequence.size(), 5u);
}

TEST_F(Build, KeysThePlanCannotLayOutAreRefused) {
    write_keys("T", ascending(3, 200), 200);
    testsupport::write_dbf("W.dbf", {{"A", 'C', 100, 0}, {"B", 'C', 94, 0}, {"C", 'C', 1, 0}}, {{{"x", "y", "z"}}});
    EXPECT_EXIT(
        {
            Dbfuse("T", nullptr, nullptr, 0);
            Ntx_creat("KEY", "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), literally("Ntx_creat - Слишком длинный ключ..."));
    EXPECT_EXIT(
        {
            Dbfuse("W", nullptr, nullptr, 0);
            Ntx_creat("A+B+C", "IDX", 100, -1);  // 195 bytes
        },
        testing::ExitedWithCode(3), literally("Ntx_creat - Слишком длинный ключ..."));
    EXPECT_EXIT(
        {
            Dbfuse("W", nullptr, nullptr, 0);
            Ntx_creat("#NOTHING", "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), literally("Ntx_creat - Пустой ключ..."));
    EXPECT_EXIT(
        {
            Dbfuse("W", nullptr, nullptr, 0);
            Ntx_creat(("C" + std::string(256, ' ')).c_str(), "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), literally("Ntx_creat - Слишком длинное ключевое выражение..."));
    // 194 bytes is the longest key: four items a page, trees of many levels.
    Dbfuse("W", nullptr, nullptr, 0);
    Ntx_creat("A+B", "IDX", 100, -1);
    Dbf_close(nullptr);
    EXPECT_EQ(Tree("IDX.ntx").maximum, 4);
}

TEST_F(Build, AKeyItemNamingNoFieldFailsInTheFieldLookup) {
    write_keys("T", ascending(3, 10), 10);
    EXPECT_EXIT(
        {
            Dbfuse("T", nullptr, nullptr, 0);
            Ntx_creat("KEY+NOSUCH", "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), literally("Getfld - Нет поля с указанным именем: NOSUCH"));
}

TEST_F(Build, FailedWritesAreReportedWithTheOperationAndTheFile) {
    write_keys("T", make_keys(3000, 10, 9), 10);
    EXPECT_EXIT(
        {
            Dbfuse("T", nullptr, nullptr, 0);
            limit_file_size(20000);
            Ntx_creat("KEY", "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), literally("sort_flush - Ошибка записи в файл ") + "tmp.{6}\\.srt");
    write_keys("T", ascending(400, 10), 10);
    EXPECT_EXIT(
        {
            Dbfuse("T", nullptr, nullptr, 0);
            limit_file_size(3000);
            Ntx_creat("KEY", "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), literally("Reindex_add - Ошибка записи в файл IDX.ntx"));
    write_keys("T", ascending(10, 10), 10);
    EXPECT_EXIT(
        {
            Dbfuse("T", nullptr, nullptr, 0);
            limit_file_size(1500);
            Ntx_creat("KEY", "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), literally("Reindex_done - Ошибка записи в файл IDX.ntx"));
}

}  // namespace
}  // namespace ntxtest
