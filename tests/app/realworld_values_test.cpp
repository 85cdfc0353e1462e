// Every real-world table of both collections loaded as a new user would
// (--all-types --rename-fields --encoding auto --exact --bad-values null):
// every value SQLite holds equals an independent reading of the file's bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/cli_run.h"
#include "tests/support/raw_table.h"
#include "tests/support/real_tables.h"

namespace {

using apptest::CliRun;
using apptest::sqlite_rows;
using testsupport::RawField;
using testsupport::RawTable;

// What the reading expects of one value: NULL, a text, or a number (compared as numbers).
struct Expected {
    enum Kind { Null, Text, Number } kind = Null;
    std::string text;
};

Expected null() { return {}; }
Expected text(std::string value) { return {Expected::Text, std::move(value)}; }
Expected number(std::string value) { return {Expected::Number, std::move(value)}; }

std::string trimmed(std::string value) {
    value = value.substr(0, value.find('\0'));
    const std::size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

std::string without_trailing_blanks(std::string value) {
    value = value.substr(0, value.find('\0'));
    const std::size_t last = value.find_last_not_of(' ');
    return last == std::string::npos ? "" : value.substr(0, last + 1);
}

// `bytes` in `code_page` as UTF-8; a byte the page lacks becomes U+FFFD.
std::string utf8(const std::string &bytes, const std::string &code_page) {
    iconv_t conversion = iconv_open("UTF-8", code_page.c_str());
    if (conversion == reinterpret_cast<iconv_t>(-1)) return "<no iconv for " + code_page + ">";
    std::string out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        char buffer[64];
        char *in = const_cast<char *>(bytes.data() + at), *to = buffer;
        std::size_t left = bytes.size() - at, room = sizeof buffer;
        const std::size_t done = iconv(conversion, &in, &left, &to, &room);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        at = bytes.size() - left;
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";
            ++at;
        }
    }
    iconv_close(conversion);
    return out;
}

bool is_number(const std::string &value) {
    std::size_t at = value[0] == '-' || value[0] == '+' ? 1 : 0;
    bool digit = false, point = false;
    for (; at < value.size(); ++at) {
        if (value[at] >= '0' && value[at] <= '9') {
            digit = true;
        } else if (value[at] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

std::uint64_t unsigned_of(const std::string &bytes, bool big_endian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[big_endian ? i : bytes.size() - 1 - i]);
    return value;
}

double double_of(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string digits(long long value) { return std::to_string(value); }

// YYYYMMDDHHMMSS of a day counted from 0001-01-01 as day 1 and the seconds into it.
std::string stamp(long long day, long long seconds) {
    // Civil date from days since 0000-03-01 (proleptic Gregorian).
    long long z = day + 305, era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9, y = yoe + era * 400 + (m <= 2);
    char text[128];  // room for any long long, so the compiler sees nothing cut
    std::snprintf(text, sizeof text, "%04lld%02lld%02lld%02lld%02lld%02lld", y, m, d, seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

bool is_date(const std::string &value) {
    if (value.size() != 8 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    const int y = std::stoi(value.substr(0, 4)), m = std::stoi(value.substr(4, 2)), d = std::stoi(value.substr(6, 2));
    const int days[] = {31, (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= days[m - 1];
}

// The reading of one value of `field` (its bytes `raw`) in the table read in `code_page`.
Expected expected_value(const RawTable &table, const RawField &field, const std::string &raw,
                        const std::string &code_page) {
    const bool level7 = table.version == 0x04 || table.version == 0x8C;
    switch (field.type) {
    case 'C':
    case 'V': {
        const std::string value = without_trailing_blanks(raw);
        return value.empty() ? null() : text(utf8(value, code_page));
    }
    case 'N':
    case 'F': {
        const std::string value = trimmed(raw);
        if (value.empty() || value == "." || !is_number(value)) return null();  // "*" and the like too
        return number(value);
    }
    case 'D': {
        const std::string value = without_trailing_blanks(raw);
        if (value.empty()) return null();
        if (!is_date(value)) return value.find_first_not_of('0') == std::string::npos ? text(value) : null();
        return number(value);
    }
    case 'L': {
        const std::string value = trimmed(raw);
        if (value.size() == 1 && std::strchr("TtYy", value[0])) return text("T");
        if (value.size() == 1 && std::strchr("FfNn", value[0])) return text("F");
        return null();
    }
    case 'I':
    case '+': {
        const std::uint32_t bits = static_cast<std::uint32_t>(unsigned_of(raw, level7)) ^ (level7 ? 0x80000000u : 0);
        return number(digits(static_cast<std::int32_t>(bits)));
    }
    case 'Y':
        return number(std::to_string(static_cast<double>(static_cast<std::int64_t>(unsigned_of(raw, false))) / 10000));
    case 'B':
    case 'O': {
        std::uint64_t bits = unsigned_of(raw, field.type == 'O');
        if (field.type == 'O') bits = level7 && (bits >> 63) == 0 ? ~bits : bits ^ (1ull << 63);
        char shown[40];
        std::snprintf(shown, sizeof shown, "%.17g", double_of(bits));
        return number(shown);
    }
    case 'T': {
        if (raw.find_first_not_of('\0') == std::string::npos || raw.find_first_not_of(' ') == std::string::npos)
            return null();
        const long long julian = static_cast<std::int32_t>(unsigned_of(raw.substr(0, 4), false));
        long long seconds = (static_cast<std::int32_t>(unsigned_of(raw.substr(4), false)) + 500) / 1000;
        return number(stamp(julian - 1721425 + seconds / 86400, seconds % 86400));
    }
    case '@': {
        const std::uint64_t bits = unsigned_of(raw, true);
        if (bits == 0) return null();
        const auto seconds = static_cast<long long>(std::llround(double_of(bits) / 1000));
        return number(stamp(seconds / 86400, seconds % 86400));
    }
    case 'M': {
        const std::optional<std::string> memo = testsupport::raw_memo(table, raw);
        if (!memo) return null();
        const std::string value = without_trailing_blanks(*memo);
        return value.empty() ? null() : text(utf8(value, code_page));
    }
    default:
        return text("<type " + std::string(1, field.type) + ">");
    }
}

bool same(const Expected &expected, const std::string &stored) {
    switch (expected.kind) {
    case Expected::Null:
        return stored == "<NULL>";
    case Expected::Text:
        return stored == expected.text;
    case Expected::Number:
        if (stored == "<NULL>") return false;
        const long double want = std::strtold(expected.text.c_str(), nullptr);
        const long double got = std::strtold(stored.c_str(), nullptr);
        return std::fabs(static_cast<double>(want - got)) <= 1e-9 * std::fmax(1.0, std::fabs(static_cast<double>(want)));
    }
    return false;
}

// The code page the load says it read the table in; cp866 when it says none.
std::string code_page_read(const std::string &err, const std::string &file) {
    const std::string said = file + ": text read as ";
    const std::size_t at = err.find(said);
    if (at == std::string::npos) return "cp866";
    std::string page = err.substr(at + said.size(), err.find(' ', at + said.size()) - at - said.size());
    if (page.size() > 2 && page.front() == '\'') page = page.substr(1, page.size() - 2);
    return page;
}

class RealWorldValues : public apptest::CliTest {};

// Tables the load refuses in this mode, each for a reason of its own.
const std::map<std::string, std::string> kRefused = {
    {"char_hibyte_len", "Поле TS, тип 7"},         // a type no writer documents
    {"cyrillic_type_byte", "Поле WRNG_FLD, тип 0xD1"},
    {"reclen_short", "Dbfuse - Ошибка в заголовке"},  // fields longer than its records
    // its G fields point into its memo file's header
    {"vfp_all_types", "Блок заметки в заголовке файла: таблица vfp_all_types, поле GENERAL, запись 1"},
};

TEST_F(RealWorldValues, EveryValueOfEveryTableEqualsAnIndependentReadingOfItsBytes) {
    std::vector<std::string> tables;
    for (const char *folder : {VESKAR_REALWORLD_DIR, VESKAR_REALWORLD_MORE_DIR}) {
        for (const std::string &table : testsupport::copy_real_tables(folder, dir_)) tables.push_back(table);
    }
    if (tables.empty()) GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;
    env_["VESKAR_UID"] = "u/p";
    int loaded = 0;
    long long compared = 0;
    for (const std::string &name : tables) {
        SCOPED_TRACE(name);
        const std::string file = name + ".dbf";
        const CliRun load =
            run({"--all-types", "--rename-fields", "--encoding", "auto", "--exact", "--bad-values", "null", "--yes", file});
        if (kRefused.count(name) != 0) {
            EXPECT_EQ(load.status, 3) << load.err;
            EXPECT_NE(load.err.find(kRefused.at(name)), std::string::npos) << load.err;
            continue;
        }
        ASSERT_EQ(load.status, 0) << load.err;
        ++loaded;
        const std::optional<RawTable> raw = testsupport::read_raw_table(dir_ + "/" + file);
        ASSERT_TRUE(raw.has_value());
        const std::string code_page = code_page_read(load.err, file);
        const std::vector<std::vector<std::string>> rows = sqlite_rows(db(), "SELECT * FROM " + name + " ORDER BY rowid");
        ASSERT_EQ(rows.size(), raw->records.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::size_t column = 0;
            for (std::size_t f = 0; f < raw->fields.size(); ++f) {
                const RawField &field = raw->fields[f];
                if (field.type == '0') continue;  // the writer's system field, no column
                ASSERT_LT(column, rows[r].size());
                const Expected expected = expected_value(*raw, field, raw->records[r][f], code_page);
                EXPECT_TRUE(same(expected, rows[r][column]))
                    << "record " << r + 1 << " field " << field.name << ": stored \"" << rows[r][column]
                    << "\", the file holds \"" << expected.text << "\"";
                ++column;
                ++compared;
            }
        }
    }
    EXPECT_EQ(loaded, 36);
    EXPECT_GT(compared, 0);
}

}  // namespace
