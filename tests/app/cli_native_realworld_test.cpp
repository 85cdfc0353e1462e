// Every real-world table that loads with --native-types --all-types --bad-values null: its dates, numbers,
// logicals and empty texts read back from SQLite equal the test's own reading of the file's bytes.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/cli_run.h"
#include "tests/support/real_tables.h"

namespace {

using apptest::sqlite_rows;

// Loads real DBF tables through veskar-cli and checks the stored cells against an independent
// reading of the same bytes. FileTable cuts a file into fields and undeleted records; expected
// turns a field's bytes into the text its column should hold, or nothing for NULL, with the help
// of trimmed, is_day and is_number; same compares that with what SQLite returned. Rows and records
// are paired by position, so both must keep the file's order. Character fields are compared only
// as NULL or not NULL, not by their text.
struct FileField {
    std::string name;
    char type;
    std::size_t offset, length;
};

// The fields and the records not marked deleted, as the file's bytes hold them.
struct FileTable {
    std::vector<FileField> fields;
    std::vector<std::string> records;
    bool system_fields = false;  // a writer's own fields (Visual FoxPro's _NullFlags) change values: not compared

    explicit FileTable(const std::string &bytes) {
        // Little-endian 16-bit read; the casts keep bytes of 0x80 and above from turning negative.
        // Bytes 0x2C 0x01 give 300.
        const auto u16 = [&](std::size_t at) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                            static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        const std::size_t header = u16(8), record = u16(10);
        // Byte 0 of a record is the deletion mark, so the first field starts at 1: fields of 12
        // and 5 bytes get offsets 1 and 13.
        std::size_t offset = 1;
        for (std::size_t at = 32; at + 32 <= header && bytes[at] != '\r'; at += 32) {
            const char type = bytes[at + 11];
            // Character fields use two bytes for their length and so can pass 255; for other types
            // only the first byte is taken.
            const std::size_t length = type == 'C' ? u16(at + 16) : static_cast<unsigned char>(bytes[at + 16]);
            fields.push_back({std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, 11)), type, offset, length});
            system_fields = system_fields || (bytes[at + 18] & 0x01) != 0;
            offset += length;
        }
        // Only whole records count, so an end mark or a cut-off record is ignored: header 97,
        // record 10 and 118 bytes give records at 97 and 107. A record length of 0 would otherwise
        // loop forever.
        for (std::size_t at = header; record > 0 && at + record <= bytes.size(); at += record)
            if (bytes[at] != '*') records.push_back(bytes.substr(at, record));
    }
};

// A value as the test reads it: up to its first NUL, blanks cut at both ends.
std::string trimmed(std::string value) {
    value = value.substr(0, value.find('\0'));
    const std::size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(' ') - first + 1);
}

bool is_day(const std::string &text) {
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(4, 2)),
              day = std::stoi(text.substr(6, 2));
    // February has 29 here and is cut to 28 for common years below: 20000229 is a day, 19000229 is
    // not. The month must be checked before it is used as an index.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= (month == 2 && !leap ? 28 : days[month - 1]);
}

bool is_number(const std::string &text) {
    std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digit = false, point = false;
    for (; at < text.size(); ++at) {
        if (std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
            digit = true;
        } else if (text[at] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // At least one digit is needed, so '-' and '.' fail while '.5' and '5.' pass; 1e5 is already
    // refused in the loop.
    return digit;
}

// What the column should hold: nothing for NULL; a number's text for N and F.
std::optional<std::string> expected(const FileField &field, const std::string &value) {
    const std::string text = trimmed(value);
    switch (field.type) {
    case 'D': return is_day(text) ? std::optional<std::string>(text.substr(0, 4) + "-" + text.substr(4, 2) + "-" +
                                                               text.substr(6, 2))
                                  : std::nullopt;
    case 'L':
        if (text.size() == 1 && std::string("TtYy").find(text[0]) != std::string::npos) return "1";
        if (text.size() == 1 && std::string("FfNn").find(text[0]) != std::string::npos) return "0";
        return std::nullopt;
    case 'N':
    case 'F': return is_number(text) ? std::optional<std::string>(text) : std::nullopt;
    // The word only marks "not NULL"; same does not compare it for character fields.
    default: return text.empty() ? std::nullopt : std::optional<std::string>("text");
    }
}

bool same(const FileField &field, const std::optional<std::string> &wanted, const std::string &stored) {
    if (!wanted) return stored == "<NULL>";
    if (stored == "<NULL>") return false;
    // Compared as numbers, since 1234.50 may come back as 1234.5; the fixed 1e-9 leaves a
    // tolerance when the wanted value is 0.
    if (field.type == 'N' || field.type == 'F')
        return std::fabs(std::strtod(wanted->c_str(), nullptr) - std::strtod(stored.c_str(), nullptr)) <=
               1e-9 * std::fabs(std::strtod(wanted->c_str(), nullptr)) + 1e-9;
    return field.type == 'C' || *wanted == stored;
}

using CliNativeRealWorld = apptest::CliTest;

TEST_F(CliNativeRealWorld, EveryLoadedTablesValuesEqualTheTestsOwnReading) {
    const std::vector<std::string> tables = testsupport::copy_real_tables(VESKAR_REALWORLD_DIR, dir_);
    if (tables.empty()) GTEST_SKIP() << "no real-world tables";
    int compared = 0;
    for (const std::string &table : tables) {
        SCOPED_TRACE(table);
        const apptest::CliRun result =
            run({"--native-types", "--all-types", "--bad-values", "null", "--yes", "--table", "T", table + ".dbf"});
        if (result.status != 0) continue;  // a table the library refuses, as without --native-types
        const FileTable file(testsupport::read_file(dir_ + "/" + table + ".dbf"));
        if (file.system_fields) continue;
        // Ordered by cid, the order SELECT * uses, so columns[c] names the cell rows[r][c].
        const auto columns = sqlite_rows(db(), "SELECT name FROM pragma_table_info('T') ORDER BY cid");
        const auto rows = sqlite_rows(db(), "SELECT * FROM T ORDER BY rowid");
        // Keeps records[r] within bounds in the loop; fewer rows than records does not fail here.
        ASSERT_LE(rows.size(), file.records.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                for (const FileField &field : file.fields) {
                    if (strcasecmp(field.name.c_str(), columns[c][0].c_str()) != 0) continue;
                    if (std::string("CNFDL").find(field.type) == std::string::npos) continue;
                    const std::string value = file.records[r].substr(field.offset, field.length);
                    EXPECT_TRUE(same(field, expected(field, value), rows[r][c]))
                        << "record " << r + 1 << ", field " << field.name << ": '" << value << "' stored as '"
                        << rows[r][c] << "'";
                }
            }
        }
        ++compared;
    }
    // Refused tables and those with system fields are not counted, so this keeps the test from
    // passing with almost nothing compared.
    EXPECT_GE(compared, 10);
}

}  // namespace
