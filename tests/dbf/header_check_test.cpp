// Damaged headers are refused with a clear error; the oddities of real tables still open.
#include <sys/stat.h>

#include <cstring>

#include "dbf/engine.h"
#include "dbf_fixture.h"

namespace dbftest {
namespace {

using HeaderCheck = DbfTest;

const char kHeaderError[] = "System: Dbfuse - Ошибка в заголовке";

void put16(std::string &bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// NAME C(10), SUMMA N(8,2): header 97 bytes, record 19 bytes.
std::string valid_table(int records = 2) {
    std::vector<DbfRecord> rows;
    for (int i = 0; i < records; ++i) rows.push_back({{"name" + std::to_string(i), std::to_string(i)}});
    return testsupport::build_dbf({{"NAME", 'C', 10, 0}, {"SUMMA", 'N', 8, 2}}, rows);
}

struct Damage {
    const char *what;
    std::string bytes;
};

std::vector<Damage> damaged_tables(void) {
    std::vector<Damage> cases;
    auto with = [&](const char *what, auto change) {
        std::string bytes = valid_table();
        change(bytes);
        cases.push_back({what, bytes});
    };
    with("record length 0", [](std::string &b) { put16(b, 10, 0); });
    with("header length 0", [](std::string &b) { put16(b, 8, 0); });
    with("header length 31", [](std::string &b) { put16(b, 8, 31); });
    with("header length beyond the file", [](std::string &b) { put16(b, 8, 32000); });
    with("fields longer than the record", [](std::string &b) { put16(b, 10, 18); });
    // Byte 16 alone would give 19, not the record's 20.
    with("a character field's high byte overshoots", [](std::string &b) {
        b[32 + 17] = 1;
        put16(b, 10, 20);
    });
    with("a numeric field longer than the record", [](std::string &b) { b[64 + 16] = static_cast<char>(200); });
    with("file cut inside the descriptors", [](std::string &b) { b.resize(70); });
    with("file cut inside the header", [](std::string &b) { b.resize(20); });
    with("empty file", [](std::string &b) { b.clear(); });
    return cases;
}

TEST_F(HeaderCheck, DamagedHeadersAreRefused) {
    for (const Damage &damage : damaged_tables()) {
        SCOPED_TRACE(damage.what);
        testsupport::write_file("bad.dbf", damage.bytes);
        EXPECT_EXIT(Dbfuse("bad", nullptr, nullptr, 0), testing::ExitedWithCode(3), kHeaderError);
        EXPECT_EXIT(Dbfcheck("bad"), testing::ExitedWithCode(3), kHeaderError);
    }
}

struct Limit {
    const char *what;
    std::string bytes;
    const char *text;
};

TEST_F(HeaderCheck, LimitsAreNamedInTheRefusal) {
    std::vector<Limit> cases;
    auto with = [&](const char *what, const char *text, auto change) {
        std::string bytes = valid_table();
        change(bytes);
        cases.push_back({what, bytes, text});
    };
    with("record length 32765", "System: Dbfuse - Длина записи 32765 больше предельной 32764",
         [](std::string &b) { put16(b, 10, 32765); });
    with("record length 65535", "System: Dbfuse - Длина записи 65535 больше предельной 32764",
         [](std::string &b) { put16(b, 10, 0xFFFF); });
    with("header length 32768", "System: Dbfuse - Длина заголовка 32768 больше предельной 32767",
         [](std::string &b) { put16(b, 8, 0x8000); });
    std::vector<DbfField> many;
    for (int i = 0; i < 1100; ++i) many.push_back({"F" + std::to_string(i), 'C', 1, 0});
    cases.push_back({"1100 fields", testsupport::build_dbf(many, {}),
                     "System: Dbfuse - Длина заголовка 35233 больше предельной 32767"});
    for (const Limit &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_file("big.dbf", c.bytes);
        EXPECT_EXIT(Dbfcheck("big"), testing::ExitedWithCode(3), literally(c.text));
        EXPECT_EXIT(Dbfuse("big", nullptr, nullptr, 0), testing::ExitedWithCode(3), literally(c.text));
    }
}

TEST_F(HeaderCheck, EveryPrefixOfAValidTableIsRefusedOrReadSafely) {
    const std::string whole = valid_table(2);
    const std::size_t header_length = 97, record_length = 19;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        testsupport::write_file("cut.dbf", whole.substr(0, size));
        if (size < header_length) {
            EXPECT_EXIT(Dbfuse("cut", nullptr, nullptr, 0), testing::ExitedWithCode(3), kHeaderError);
            continue;
        }
        // Only the whole file ends in its end-of-file byte.
        const int slots = static_cast<int>((size - header_length - (size == whole.size() ? 1 : 0)) / record_length);
        if (slots < 2) {
            const std::string text = "System: Dbfuse - Файл cut.dbf короче заголовка: " + std::to_string(slots) +
                                     " записей из 2";
            EXPECT_EXIT(Dbfcheck("cut"), testing::ExitedWithCode(3), literally(text));
            continue;
        }
        EXPECT_EQ(Dbfcheck("cut"), 0);
        Dbfuse("cut", nullptr, nullptr, 0);
        EXPECT_EQ(Dbfcount(), 2);
        EXPECT_EQ(static_cast<int>(walk().size()), 2);
        Dbf_close(nullptr);
    }
}

struct Oddity {
    const char *what;
    DbfOptions options;
    int expected_count;
};

TEST_F(HeaderCheck, OdditiesOfRealTablesStillOpen) {
    std::vector<Oddity> cases;
    auto with = [&](const char *what, int expected, auto change) {
        DbfOptions options;
        change(options);
        cases.push_back({what, options, expected});
    };
    with("a version byte of FoxPro", 3, [](DbfOptions &o) { o.version = 0xF5; });
    with("a header longer than the descriptors need", 3, [](DbfOptions &o) { o.extra_header_bytes = 263; });
    with("a record longer than its fields", 3, [](DbfOptions &o) { o.extra_record_bytes = 7; });
    with("no end-of-file byte", 3, [](DbfOptions &o) { o.eof_byte = false; });
    with("records past the stated count", 3, [](DbfOptions &o) { o.stated_count = 1; });
    // Fewer than a record's length: they make no record (as in trailing_after_eof.dbf).
    with("bytes after the end-of-file byte", 3, [](DbfOptions &o) { o.tail = std::string(10, ' '); });
    for (const Oddity &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_dbf("odd.dbf", {{"NAME", 'C', 10, 0}}, {{{"a"}}, {{"b"}}, {{"c"}}}, c.options);
        EXPECT_EQ(Dbfcheck("odd"), 0);
        Dbfuse("odd", nullptr, nullptr, 0);
        EXPECT_EQ(Dbfcount(), c.expected_count);
        EXPECT_STREQ(Getfld("NAME", 0), "a         ");
        Dbf_close(nullptr);
    }
}

TEST_F(HeaderCheck, TablesWithoutFieldsOrWithAFullRecordOpen) {
    // Header of 32 bytes: no field at all, records of the deletion flag only.
    std::string bare(32, '\0');
    put16(bare, 8, 32);
    put16(bare, 10, 1);
    bare += " * \x1A";
    testsupport::write_file("bare.dbf", bare);
    Dbfuse("bare", nullptr, nullptr, 0);
    EXPECT_EQ(Cur_db->field_count, 0);
    EXPECT_EQ(Dbfcount(), 3);
    EXPECT_EQ(walk(), (std::vector<int>{1, 3}));
    EXPECT_EXIT(Getfld("", 0), testing::ExitedWithCode(3), "Getfld - Нет поля с указанным номером");
    Dbf_close(nullptr);

    // Fields that fill the record exactly.
    std::string exact = valid_table(1);
    testsupport::write_file("exact.dbf", exact);
    EXPECT_EQ(Dbfcheck("exact"), 0);
}

TEST_F(HeaderCheck, AFileCutWhileOpenIsReportedNotMisread) {
    write_numbered("t", 50, {}, 99);
    const std::string whole = testsupport::read_file("t.dbf");
    Dbfuse("t", nullptr, nullptr, 0);
    ASSERT_EQ(truncate("t.dbf", 33 + 32 + 10 * 100), 0);
    Dbfgoto(21);  // still in the window read on opening
    EXPECT_EQ(Getfld("NUM", 0)[0], '2');
    EXPECT_EXIT(Dbfgoto(30), testing::ExitedWithCode(3), literally("System: Dbfread - Ошибка чтения файла..."));
    ASSERT_EQ(truncate("t.dbf", 10), 0);
    EXPECT_EXIT(Dbf_close(nullptr), testing::ExitedWithCode(3),
                literally("System: Dbf_close - Ошибка в заголовке..."));
    testsupport::write_file("t.dbf", whole);  // so that the fixture can close it
}

TEST_F(HeaderCheck, ARecordNumberSetOutsideTheTableIsBroughtIntoIt) {
    write_numbered("t", 4);
    Dbfuse("t", nullptr, nullptr, 0);
    Cur_db->recno = 99;
    Dbfread();
    EXPECT_EQ(Dbfrecno(), 4);
    EXPECT_EQ(Getfld("NUM", 0)[0], '4');
    Cur_db->recno = -5;
    Dbfread();
    EXPECT_EQ(Dbfrecno(), 1);
}

TEST_F(HeaderCheck, CheckOpensNoAreaAndLeavesTheRegisters) {
    testsupport::write_file("good.dbf", valid_table());
    write_numbered("other", 2);
    Dbfuse("other", nullptr, nullptr, 0);
    T_obl *area = Cur_obl;
    char stamp[7];
    std::memcpy(stamp, Stamp, 7);
    EXPECT_EQ(Dbfcheck("good.dbf"), 0);
    EXPECT_EQ(Cur_obl, area);
    EXPECT_EQ(Area0.next, nullptr);
    EXPECT_STREQ(Dbfname(), "other");
    EXPECT_EQ(std::memcmp(stamp, Stamp, 7), 0);
}

TEST_F(HeaderCheck, MissingFileCannotBeUsed) {
    EXPECT_EXIT(Dbfuse("absent", nullptr, nullptr, 0), testing::ExitedWithCode(3),
                literally("System: Dbfuse - Ошибка открытия файла absent.dbf"));
    EXPECT_EXIT(Dbfcheck("absent.xyz"), testing::ExitedWithCode(3),
                literally("System: Dbfuse - Ошибка открытия файла absent.dbf"));
    // A folder cannot be opened for writing, not even by root.
    std::filesystem::create_directory("folder.dbf");
    EXPECT_EXIT(Dbfuse("folder", nullptr, nullptr, 0), testing::ExitedWithCode(3),
                literally("System: Dbfuse - Ошибка открытия файла folder.dbf"));
}

// Root may write any file: a read-only file is then used by a child that has given up root.
void become_ordinary_user(void) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
}

// Opens the read-only table with an index built on it, walks it and closes it;
// exits 0 when all went as for a writable table.
void use_read_only_table(void) {
    become_ordinary_user();
    Dbfuse("ro", "ro_name", "NAME", 0);
    if (Dbfcount() != 2 || !Cur_db->read_only || !Cur_db->changed) _exit(10);
    if (walk().size() != 2) _exit(11);
    if (Dbf_close(nullptr) != 0) _exit(12);
    // The index carries the table's stamp: opened again it is not rebuilt.
    Dbfuse("ro", "ro_name", "NAME", 0);
    if (Cur_db->changed) _exit(13);
    Dbf_close(nullptr);
    _exit(0);
}

void write_to_read_only_table(void) {
    become_ordinary_user();
    Dbfuse("ro", nullptr, nullptr, 0);
    Dbf_write_table("x", 1, 0);
    _exit(0);
}

TEST_F(HeaderCheck, ReadOnlyFileIsReadAndNeverWritten) {
    const std::string bytes = valid_table();
    testsupport::write_file("ro.dbf", bytes);
    ASSERT_EQ(chmod("ro.dbf", 0444), 0);
    ASSERT_EQ(chmod(".", 0777), 0);  // the index is written beside it
    EXPECT_EXIT(use_read_only_table(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(write_to_read_only_table(), testing::ExitedWithCode(3),
                literally("System: Dbfwrite - Таблица открыта только для чтения: ro"));
    EXPECT_EQ(testsupport::read_file("ro.dbf"), bytes);
}

}  // namespace
}  // namespace dbftest
