// Memo files beside a table: the three kinds, the file found ignoring case, closing, and damaged files.
#include <filesystem>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "tests/support/memo_writer.h"

namespace dbftest {
namespace {

using testsupport::build_dbt3;
using testsupport::build_dbt4;
using testsupport::build_fpt;
using testsupport::FptMemo;
using testsupport::MemoFile;
using testsupport::memo_pointer;
using testsupport::cp866;

class MemoTest : public DbfTest {
protected:
    // T.dbf with ID C(3) and NOTE M(10), one record per pointer, and its memo file.
    static void write_table(unsigned char version, const std::vector<std::string> &pointers, const MemoFile &memo,
                            const std::string &memo_name) {
        DbfOptions options;
        options.version = version;
        std::vector<DbfRecord> records;
        for (std::size_t i = 0; i < pointers.size(); ++i) records.push_back({{std::to_string(i + 1), pointers[i]}});
        testsupport::write_dbf("t.dbf", {{"ID", 'C', 3, 0}, {"NOTE", 'M', 10, 0}}, records, options);
        testsupport::write_file(memo_name, memo.bytes);
    }

    // The memo of NOTE in record `recno`, or "<none>".
    static std::string memo_of(int32_t recno, int *kind = nullptr) {
        Dbfgoto(recno);
        int32_t length = 0;
        int found_kind = -1;
        char *text = Memoread(2, &length, &found_kind);
        if (kind != nullptr) *kind = found_kind;
        if (text == nullptr) return "<none>";
        std::string copy(text, static_cast<std::size_t>(length));
        Heap_free(text);
        return copy;
    }
};

struct KindCase {
    const char *label;
    unsigned char version;
    const char *memo_name;
    int kind;
    int written = 0;  // the kind the file is written in, when not `kind`
};

class MemoKinds : public MemoTest, public testing::WithParamInterface<KindCase> {};

TEST_P(MemoKinds, ReadEveryMemoAndNoneForBlankOrZero) {
    const std::string long_text = std::string(700, 'x') + "\r\nend";  // more than one block of every kind
    const std::vector<std::string> texts = {cp866("Рефакторинг кода"), long_text, ""};
    MemoFile memo;
    const int written = GetParam().written != 0 ? GetParam().written : GetParam().kind;
    if (written == MEMO_DBASE3) memo = build_dbt3(texts);
    if (written == MEMO_DBASE4) memo = build_dbt4(texts, GetParam().kind == MEMO_DBASE4 ? 64 : 512);
    if (written == MEMO_FOXPRO) memo = build_fpt({{texts[0]}, {texts[1]}, {texts[2]}}, 64);
    write_table(GetParam().version,
                {memo_pointer(memo.blocks[0]), memo_pointer(memo.blocks[1]), memo_pointer(memo.blocks[2]),
                 memo_pointer(0), "         0", "0000000000"},
                memo, GetParam().memo_name);

    Dbfuse("t", nullptr, nullptr, 0);
    int kind = -1;
    EXPECT_EQ(memo_of(1, &kind), texts[0]);
    EXPECT_EQ(kind, MEMO_TEXT);
    EXPECT_EQ(Memokind(), GetParam().kind);
    EXPECT_EQ(memo_of(2), long_text);
    EXPECT_EQ(memo_of(3), "");
    for (int32_t recno : {4, 5, 6}) EXPECT_EQ(memo_of(recno), "<none>") << recno;
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemoKinds,
                         testing::Values(KindCase{"dbase3", 0x83, "T.dbt", MEMO_DBASE3},
                                         KindCase{"dbase4", 0x8B, "t.DBT", MEMO_DBASE4},
                                         KindCase{"foxpro", 0xF5, "t.fpt", MEMO_FOXPRO},
                                         // dBASE IV blocks in the file of a table marked dBASE III
                                         KindCase{"dbase4_blocks", 0x83, "t.dbt", MEMO_DBASE3, MEMO_DBASE4}),
                         [](const testing::TestParamInfo<KindCase> &param_info) { return std::string(param_info.param.label); });

TEST_F(MemoTest, VisualFoxproPointsWithFourBinaryBytesAndMarksBinaryMemos) {
    const MemoFile memo = build_fpt({{"text"}, {std::string("\x89PNG\0\1", 6), 0}}, 32);
    DbfOptions options;
    options.version = 0x30;
    const auto pointer = [](int block) { return std::string(1, static_cast<char>(block)) + std::string(3, '\0'); };
    testsupport::write_dbf("t.dbf", {{"NOTE", 'M', 4, 0}},
                           {{{pointer(memo.blocks[0])}}, {{pointer(memo.blocks[1])}}, {{pointer(0)}}}, options);
    testsupport::write_file("T.FPT", memo.bytes);

    Dbfuse("t", nullptr, nullptr, 0);
    Dbfgoto(1);
    int32_t length = 0;
    int kind = -1;
    char *text = Memoread(1, &length, &kind);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), "text");
    EXPECT_EQ(kind, MEMO_TEXT);
    Heap_free(text);

    Dbfgoto(2);
    text = Memoread(1, &length, &kind);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(kind, MEMO_BINARY);
    Heap_free(text);

    Dbfgoto(3);
    EXPECT_EQ(Memoread(1, &length, &kind), nullptr);
}

TEST_F(MemoTest, EachTableKeepsItsOwnMemoFileUntilItIsClosed) {
    const MemoFile first = build_dbt3({"first"});
    const MemoFile second = build_fpt({{"second"}});
    write_table(0x83, {memo_pointer(first.blocks[0])}, first, "t.dbt");
    DbfOptions options;
    options.version = 0xF5;
    testsupport::write_dbf("u.dbf", {{"ID", 'C', 3, 0}, {"NOTE", 'M', 10, 0}},
                           {{{"1", memo_pointer(second.blocks[0])}}}, options);
    testsupport::write_file("u.fpt", second.bytes);

    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Memokind(), 0);  // opened on the first read
    EXPECT_EQ(memo_of(1), "first");
    Dbfuse("u", nullptr, nullptr, 0);
    EXPECT_EQ(memo_of(1), "second");
    Dbfselect("t");
    EXPECT_EQ(memo_of(1), "first");
    EXPECT_EQ(Memokind(), MEMO_DBASE3);

    Dbf_close("t");
    EXPECT_EQ(Memokind(), MEMO_FOXPRO);  // u is current again, with its own file
    Dbf_close(nullptr);
    // A table opened again after its close reads its memo file afresh.
    testsupport::write_file("t.dbt", build_dbt3({"rewritten"}).bytes);
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(memo_of(1), "rewritten");
}

TEST_F(MemoTest, TheMemoFileIsFoundInTheTablesFolderIgnoringCase) {
    const MemoFile memo = build_dbt3({"in a folder"});
    std::filesystem::create_directory("sub");
    testsupport::write_dbf("sub/t.dbf", {{"ID", 'C', 3, 0}, {"NOTE", 'M', 10, 0}},
                           {{{"1", memo_pointer(memo.blocks[0])}}});
    testsupport::write_file("sub/T.Dbt", memo.bytes);
    testsupport::write_file("t.dbt", build_dbt3({"beside the program"}).bytes);  // not the table's folder
    Dbfuse("sub/t", nullptr, nullptr, 0);
    EXPECT_EQ(memo_of(1), "in a folder");
}

TEST_F(MemoTest, MemouseRefusesAMissingFileNamingTableAndField) {
    write_table(0x83, {memo_pointer(1)}, build_dbt3({"x"}), "other.dbt");
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EXIT(Memouse("NOTE"), testing::ExitedWithCode(3),
                literally("Memo - Нет файла заметок t.dbt (таблица t, поле NOTE)"));
}

struct DamageCase {
    const char *label;
    unsigned char version;
    const char *memo_name;
    std::string memo;     // the memo file's bytes
    std::string pointer;  // NOTE of record 2 (record 1 points at block 1 and is sound)
    const char *message;  // after "Memo - "
};

std::string fpt_with_length(unsigned length) {
    MemoFile file = build_fpt({{"sound"}, {"abc"}}, 64);
    const std::size_t at = static_cast<std::size_t>(file.blocks[1]) * 64 + 4;
    for (int i = 0; i < 4; ++i) file.bytes[at + i] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
    return file.bytes;
}

std::string dbt3_without_end(void) {
    std::string bytes = build_dbt3({"sound"}).bytes;
    return bytes + std::string(100, 'x');  // block 2: text up to the file's end, no 0x1A
}

std::string dbt4_with_length(unsigned length) {
    MemoFile file = build_dbt4({"sound", "abc"}, 64);
    const std::size_t at = static_cast<std::size_t>(file.blocks[1]) * 64 + 4;
    for (int i = 0; i < 4; ++i) file.bytes[at + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return file.bytes;
}

class MemoDamage : public MemoTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(MemoDamage, EndsTheProgramNamingTableFieldAndRecord) {
    const DamageCase &damage = GetParam();
    MemoFile memo;
    memo.bytes = damage.memo;
    const std::string sound = damage.version == 0x83 ? memo_pointer(1) : memo_pointer(8);
    write_table(damage.version, {sound, damage.pointer}, memo, damage.memo_name);
    Dbfuse("t", nullptr, nullptr, 0);
    int32_t length = 0;
    int kind = 0;
    Dbfgoto(1);
    Heap_free(Memoread(2, &length, &kind));
    Dbfgoto(2);
    EXPECT_EXIT(Memoread(2, &length, &kind), testing::ExitedWithCode(3),
                literally(std::string("System: Memo - ") + damage.message));
}

INSTANTIATE_TEST_SUITE_P(
    Files, MemoDamage,
    testing::Values(
        DamageCase{"block_past_end", 0x83, "t.dbt", build_dbt3({"sound"}).bytes, memo_pointer(9),
                   "Блок заметки за концом файла: таблица t, поле NOTE, запись 2, блок 9"},
        DamageCase{"text_without_end", 0x83, "t.dbt", dbt3_without_end(), memo_pointer(2),
                   "Заметка выходит за конец файла: таблица t, поле NOTE, запись 2, блок 2"},
        DamageCase{"dbase4_length_past_file", 0x8B, "t.dbt", dbt4_with_length(5000), memo_pointer(9),
                   "Заметка выходит за конец файла: таблица t, поле NOTE, запись 2, блок 9"},
        DamageCase{"dbase4_length_below_its_head", 0x8B, "t.dbt", dbt4_with_length(3), memo_pointer(9),
                   "Неверная длина заметки: таблица t, поле NOTE, запись 2, блок 9"},
        DamageCase{"foxpro_length_past_file", 0xF5, "t.fpt", fpt_with_length(0xFFFFFFF0u), memo_pointer(9),
                   "Заметка выходит за конец файла: таблица t, поле NOTE, запись 2, блок 9"},
        DamageCase{"foxpro_block_in_header", 0xF5, "t.fpt", fpt_with_length(3), memo_pointer(1),
                   "Блок заметки в заголовке файла: таблица t, поле NOTE, запись 2, блок 1"},
        DamageCase{"foxpro_ten_digit_block", 0xF5, "t.fpt", fpt_with_length(3), "9999999999",
                   "Блок заметки за концом файла: таблица t, поле NOTE, запись 2, блок 9999999999"},
        DamageCase{"pointer_not_a_number", 0x83, "t.dbt", build_dbt3({"sound"}).bytes, "      12ab",
                   "Неверный номер блока заметки: таблица t, поле NOTE, запись 2"}),
    [](const testing::TestParamInfo<DamageCase> &param_info) { return std::string(param_info.param.label); });

TEST_F(MemoTest, AWideFieldsHugeBlockNumberIsPastTheEndNotAnOverflow) {
    DbfOptions options;
    options.version = 0xF5;
    testsupport::write_dbf("t.dbf", {{"NOTE", 'M', 20, 0}}, {{{"999999999999999999"}}, {{"9999999999999999999"}}, {{"1000000000000000000"}}},
                           options);
    testsupport::write_file("t.fpt", build_fpt({{"abc"}}, 0x4000).bytes);
    Dbfuse("t", nullptr, nullptr, 0);
    int32_t length = 0;
    int kind = 0;
    EXPECT_EXIT(Memoread(1, &length, &kind), testing::ExitedWithCode(3),
                literally("Memo - Блок заметки за концом файла: таблица t, поле NOTE, запись 1, блок 999999999999999999"));
    // Nineteen digits are more than any file holds blocks, whether or not they overflow.
    for (int record : {2, 3}) {
        Dbfgoto(record);
        EXPECT_EXIT(Memoread(1, &length, &kind), testing::ExitedWithCode(3),
                    literally("Memo - Неверный номер блока заметки: таблица t, поле NOTE, запись " +
                              std::to_string(record)));
    }
}

TEST_F(MemoTest, AHeaderWithoutABlockSizeIsRefused) {
    std::string bytes = build_fpt({{"abc"}}, 64).bytes;
    bytes[6] = bytes[7] = '\0';
    write_table(0xF5, {memo_pointer(8)}, {bytes, {}}, "t.fpt");
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EXIT(Memouse("NOTE"), testing::ExitedWithCode(3),
                literally("Memo - Ошибка в заголовке файла заметок t.fpt (таблица t, поле NOTE)"));
}

}  // namespace
}  // namespace dbftest
