// Tables opened with index lists: building, rebuilding, the stamp protocol, placeholders, closing slots.
#include <sys/stat.h>


#include <cstring>

#include "ntx_fixture.h"

namespace ntxtest {
namespace {

using Slots = NtxTest;

// Follows index slots through their life: opened from a list, built or rebuilt when the file
// cannot be used, kept on the current key, and closed with control passing to another slot. The
// stamp ties an index to its table: six header bytes of the table are copied into the index on
// closing and are zero while it is open, so the two stamp readers look at files on disk, before
// and after Dbf_close. A rebuild shows in Cur_db->changed, and walk gives the record order that
// the controlling slot, or no slot, produces.
std::string table_stamp(const std::string &table) {
    const std::string bytes = testsupport::read_file(table + ".dbf");
    return std::string{bytes[1], bytes[2], bytes[3], bytes[12], bytes[13], bytes[14]};
}

// Seven bytes: the six of the table's stamp and a closing zero, which is why comparisons add one
// zero byte to table_stamp.
std::string index_stamp(const std::string &index) { return testsupport::read_file(index + ".ntx").substr(279, 7); }

// Goes by the controlling index, or in record order when no slot is in control.
std::vector<int> walk() {
    std::vector<int> seen;
    for (Ntxtop(); !Dbfeof(); Ntxskip(1)) seen.push_back(Dbfrecno());
    return seen;
}

TEST_F(Slots, AMissingIndexIsBuiltOpenedAndStampedOnClosing) {
    write_keys("T", {"C", "A", "B"}, 1, {}, testsupport::dated_options());
    EXPECT_STREQ(Dbfuse("T", "IDX", "KEY", 0), "T");
    // Built with the table's stamp, zeros while open.
    EXPECT_EQ(index_stamp("IDX"), std::string(7, '\0'));
    ASSERT_NE(Cur_obl->controlling, nullptr);
    EXPECT_STREQ(Cur_obl->controlling->name, "IDX");
    EXPECT_EQ(Cur_db->capacity, 1);
    EXPECT_EQ(Dbfrecno(), 2);  // the first in key order
    EXPECT_EQ(walk(), (std::vector<int>{2, 3, 1}));
    Dbf_close(nullptr);

    // The table's header got a new date, and the index the same stamp.
    const std::string stamp = table_stamp("T");
    EXPECT_NE(stamp, std::string("\x08\x0c\x14\x05\x09\x09", 6));
    EXPECT_EQ(index_stamp("IDX"), stamp + std::string(1, '\0'));

    // Reopening rebuilds nothing: the table is not changed again.
    Dbfuse("T", "IDX", "KEY", 0);
    // A rebuild would have set this to 1, and closing would then have given the table another
    // stamp.
    EXPECT_EQ(Cur_db->changed, 0);
    Dbf_close(nullptr);
    EXPECT_EQ(table_stamp("T"), stamp);
}

// Each case builds and closes a good index, alters its stamp on disk or the expression asked for,
// and opens it again. The walk must be right either way; only the changed flag tells whether the
// old file was used.
TEST_F(Slots, StaleOrZeroStampsAndOtherExpressionsRebuild) {
    struct Case {
        const char *name;
        const char *reopen_key;
        bool zero_stamp;
        bool other_stamp;
        bool rebuilt;
    };
    for (const Case &c : std::vector<Case>{{"same", "KEY", false, false, false},
                                           {"letter case and trailing blanks", "key  ", false, false, false},
                                           {"zero stamp", "KEY", true, false, true},
                                           {"another state of the table", "KEY", false, true, true},
                                           {"another expression", "KEY+KEY", false, false, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("IDX.ntx");
        write_keys("T", {"B", "A"}, 1, {}, testsupport::dated_options());
        Dbfuse("T", "IDX", "KEY", 0);
        Dbf_close(nullptr);
        std::string bytes = testsupport::read_file("IDX.ntx");
        // Zeros are what an index has while open, so a file that was never properly closed looks
        // like this and is built again.
        if (c.zero_stamp) bytes.replace(279, 6, std::string(6, '\0'));
        // One byte of the six that differs is enough to make the index stale.
        if (c.other_stamp) bytes[280] = static_cast<char>(bytes[280] + 1);
        testsupport::write_file("IDX.ntx", bytes);

        Dbfuse("T", "IDX", c.reopen_key, 0);
        EXPECT_EQ(Cur_db->changed, c.rebuilt ? 1 : 0);
        EXPECT_EQ(walk(), (std::vector<int>{2, 1}));
        Dbf_close(nullptr);
        // KEY is one character wide, so KEY+KEY gives keys of two. This shows that the file itself
        // was replaced, as the walk is 2, 1 for both expressions.
        EXPECT_EQ(Tree("IDX.ntx").key_length, std::strcmp(c.reopen_key, "KEY+KEY") == 0 ? 2 : 1);
    }
}

// The file exists but has no header to compare a stamp or an expression with; it is treated like a
// missing index.
TEST_F(Slots, AnEmptyIndexFileIsRebuilt) {
    write_keys("T", {"B", "A"}, 1);
    testsupport::write_file("IDX.ntx", "");
    Dbfuse("T", "IDX", "KEY", 0);
    EXPECT_EQ(walk(), (std::vector<int>{2, 1}));
}

TEST_F(Slots, ListsWithAmpersandNamesAndPlaceholders) {
    write_keys("PEOPLE", {"B", "C", "A"}, 1);
    // The star parts the entries of both lists, which are matched by position. The ampersand
    // stands for the table's name, so &X is PEOPLEX; the blank entry, paired with "-", makes a
    // placeholder; and ".IDX" is cut off before ".ntx" is added.
    Dbfuse("PEOPLE", "PEOPLE*&X* *&Y.IDX", "KEY*KEY*-*KEY", 0);
    for (const char *file : {"PEOPLE.ntx", "PEOPLEX.ntx", "PEOPLEY.ntx"}) EXPECT_TRUE(std::filesystem::exists(file));
    std::vector<std::string> names;
    for (Ntobl *slot = Cur_obl->first_slot; slot != nullptr; slot = slot->Sled) {
        names.push_back(slot->name);
        // A negative handle marks a placeholder, which has no file behind it.
        EXPECT_EQ(slot->handle < 0, std::strcmp(slot->name, "Fikt_area") == 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PEOPLE", "PEOPLEX", "Fikt_area", "PEOPLEY"}));
    // The last slot of the list ends up in control.
    EXPECT_STREQ(Cur_obl->controlling->name, "PEOPLEY");
    // Every open slot holds the current record's key.
    Dbfgoto(2);
    for (Ntobl *slot = Cur_obl->first_slot; slot != nullptr; slot = slot->Sled) {
        if (slot->handle > 0) {
            EXPECT_STREQ(slot->key, "C");
        }
    }
    Dbf_close(nullptr);
    EXPECT_EQ(Cur_obl, nullptr);
    for (const char *index : {"PEOPLE", "PEOPLEX", "PEOPLEY"}) {
        EXPECT_EQ(index_stamp(index), table_stamp("PEOPLE") + std::string(1, '\0'));
    }
}

// The slot before the closed one takes control, or the new first slot when the first was closed.
// Control therefore moves even when another slot is closed: closing I1 takes it from I3, which
// stays open, to I2.
TEST_F(Slots, ClosingSlotsHandsControlOn) {
    write_keys("T", {"B", "A"}, 1);
    Dbfuse("T", "I1*I2*I3", "KEY*KEY*KEY", 0);
    ASSERT_STREQ(Cur_obl->controlling->name, "I3");
    EXPECT_EQ(ntxclose("i1"), 0);  // names compare without letter case
    EXPECT_STREQ(Cur_obl->first_slot->name, "I2");
    EXPECT_EQ(Cur_obl->controlling, Cur_obl->first_slot);
    EXPECT_EQ(ntxclose("I3"), 0);
    EXPECT_STREQ(Cur_obl->controlling->name, "I2");
    // Without a name the controlling slot is closed, here I2, the last one left.
    EXPECT_EQ(ntxclose(nullptr), 0);
    EXPECT_EQ(Cur_obl->first_slot, nullptr);
    EXPECT_EQ(Cur_obl->controlling, nullptr);
    EXPECT_EQ(walk(), (std::vector<int>{1, 2}));  // natural order again
}

TEST_F(Slots, ClosingWithoutANameWhileAPlaceholderControlsClosesTheFirstPlaceholder) {
    write_keys("T", {"B", "A"}, 1);
    Dbfuse("T", "I1* * ", "KEY*KEY*KEY", 0);
    // The list makes I1 and two placeholders, so two steps along Sled reach the second. Its
    // address is kept because both placeholders would look alike by name.
    Ntobl *second_placeholder = Cur_obl->first_slot->Sled->Sled;
    ASSERT_EQ(Cur_obl->controlling, second_placeholder);
    ntxclose(nullptr);
    // The slot before the closed one controls; the second placeholder is left.
    EXPECT_EQ(Cur_obl->controlling, Cur_obl->first_slot);
    EXPECT_EQ(Cur_obl->first_slot->Sled, second_placeholder);
    EXPECT_EQ(second_placeholder->Sled, nullptr);
}

TEST_F(Slots, NoSlotOfThatName) {
    write_keys("T", {"A"}, 1);
    // The statement runs in a child process, so the table it opens and the exit with code 3 do not
    // touch this test.
    EXPECT_EXIT(
        {
            Dbfuse("T", "I1", "KEY", 0);
            ntxclose("I9");
        },
        testing::ExitedWithCode(3), literally("Нет индекса I9"));
}

TEST_F(Slots, TheNameIsCutAtItsFirstPointWhereverItStands) {
    // With this folder in place "a.b/IDX" would be a usable path, so the result "a" comes from the
    // cut and not from a failed open.
    std::filesystem::create_directory("a.b");
    write_keys("T", {"B", "A"}, 1);
    Dbfuse("T", nullptr, nullptr, 0);
    EXPECT_STREQ(Ntxuse("a.b/IDX", "KEY"), "a");
    EXPECT_TRUE(std::filesystem::exists("a.ntx"));
    EXPECT_EQ(ntxclose("a"), 0);
}

TEST_F(Slots, TheCurrentKeyOfNumbersAndPrefixes) {
    // "@3" over a number with leading blanks: zeros in the build, blanks in the current key.
    testsupport::write_dbf("T.dbf", {{"SUM", 'N', 8, 2}, {"NAME", 'C', 4, 0}},
                           {{{"12.50", "AB"}}, {{"", "CD"}}, {{"  3 ", "EF"}}});
    Dbfuse("T", "IDX*PRE", "SUM+NAME*@3SUM", 0);
    Dbfgoto(1);
    Ntobl *number = Cur_obl->first_slot;
    Ntobl *prefix = number->Sled;
    // SUM is eight wide, so 12.50 has three blanks before it and gives 00012.50; AB is filled with
    // blanks to the four places of NAME. The prefix slot takes the first three places of SUM,
    // still blank.
    EXPECT_STREQ(number->key, "00012.50AB  ");
    EXPECT_STREQ(prefix->key, "   ");
    Dbfgoto(2);
    EXPECT_STREQ(number->key, "00000000CD  ");
    Dbf_close(nullptr);
    // The same three places were written as zeros by the build, so the key in the file differs
    // from the slot's current key.
    EXPECT_EQ(Tree("PRE.ntx").sequence.front().key, "000");
}

TEST_F(Slots, OpeningAnIndexTurnsTheReadAheadDownToOneRecord) {
    write_keys("T", make_keys(300, 10, 2), 10);
    Dbfuse("T", nullptr, nullptr, 0);
    EXPECT_GT(Cur_db->capacity, 1);
    // Both steps must be served from records already in memory, so the count of block reads stands
    // still.
    const int64_t before = Dbf_block_reads;
    Ntxskip(1);
    Ntxskip(1);
    EXPECT_EQ(Dbf_block_reads, before);  // the natural order reads blocks
    Ntxuse("IDX", "KEY");
    EXPECT_EQ(Cur_db->capacity, 1);
    ntxclose(nullptr);
    // Closing the last index does not bring the larger read-ahead back.
    EXPECT_EQ(Cur_db->capacity, 1);
}

TEST_F(Slots, FailedWritesOfTheHeaderAreReported) {
    write_keys("T", {"B", "A"}, 1);
    Dbfuse("T", "IDX", "KEY", 0);
    // A closed index with a good stamp is needed first, so that the children open it without a
    // rebuild and the first write to fail is that of the header.
    Dbf_close(nullptr);
    EXPECT_EXIT(
        {
            limit_file_size(100);  // the stamp at 279 lies beyond
            Dbfuse("T", "IDX", "KEY", 0);
        },
        testing::ExitedWithCode(3), literally("Ntxuse - Ошибка записи в файл IDX.ntx"));
    EXPECT_EXIT(
        {
            Dbfuse("T", "IDX", "KEY", 0);
            limit_file_size(100);
            Dbf_close(nullptr);
        },
        testing::ExitedWithCode(3), literally("ntxclose - Ошибка при записи заголовка IDX"));
}

TEST_F(Slots, NoTableOpen) {
    // Without a table the calls return null or do nothing, and no index file is left behind.
    EXPECT_EQ(Ntxuse("IDX", "KEY"), nullptr);
    Ntxfikt();
    EXPECT_EQ(Ntxkey(), nullptr);
    EXPECT_FALSE(std::filesystem::exists("IDX.ntx"));
}

}  // namespace
}  // namespace ntxtest
