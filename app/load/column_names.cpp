// Repeated field names, ICAO transliteration, loadable column names.
#include "app/load/column_names.h"

#include <optional>
#include <set>
#include <stdexcept>

#include "app/load/code_page_text.h"
#include "app/load/identifier.h"
#include "toolkit/ascii.h"

namespace app {

namespace {

std::string upper_ascii(std::string_view text) {
    std::string result(text);
    for (char &c : result) c = ascii_upper(c);
    return result;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// ICAO Doc 9303 for А..Я in order, upper case.
constexpr const char *kRussian[32] = {"A", "B", "V", "G",  "D",    "E",  "ZH", "Z", "I",  "I", "K",
                                      "L", "M", "N", "O",  "P",    "R",  "S",  "T", "U",  "F", "KH",
                                      "TS", "CH", "SH", "SHCH", "IE", "Y", "",   "E", "IU", "IA"};

std::string lower_ascii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The letters of one cp866 byte, or nothing when it is no letter there.
std::optional<std::string> cyrillic_letter(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kRussian[byte - 0x80];
    if (byte >= 0xA0 && byte <= 0xAF) return lower_ascii(kRussian[byte - 0xA0]);
    if (byte >= 0xE0 && byte <= 0xEF) return lower_ascii(kRussian[byte - 0xE0 + 16]);
    switch (byte) {
    case 0xF0: return "E";   // Ё
    case 0xF1: return "e";
    case 0xF2: return "IE";  // Є
    case 0xF3: return "ie";
    case 0xF4: return "I";   // Ї
    case 0xF5: return "i";
    case 0xF6: return "U";   // Ў
    case 0xF7: return "u";
    default: return std::nullopt;
    }
}

std::string cut(std::string text, std::size_t max_length) {
    if (max_length != 0 && text.size() > max_length) text.resize(max_length);
    return text;
}

}  // namespace

std::optional<std::size_t> first_repeated_name(const std::vector<std::string> &names) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!seen.insert(upper_ascii(names[i])).second) return i;
    }
    return std::nullopt;
}

std::string name_as_cp866(std::string_view bytes, const std::string &code_page) {
    if (code_page.empty() || ascii_same(code_page, "cp866")) return std::string(bytes);
    std::optional<CodePageText> page, cp866;
    try {
        page.emplace(code_page);
        cp866.emplace("cp866");
    } catch (const std::invalid_argument &) {
        return std::string(bytes);  // the load refuses the code page itself
    }
    std::string utf8;
    page->append_utf8(utf8, bytes);
    std::string written;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t size = 1;
        while (at + size < utf8.size() && (static_cast<unsigned char>(utf8[at + size]) & 0xC0) == 0x80) ++size;
        const std::optional<std::string> byte = cp866->from_utf8(std::string_view(utf8).substr(at, size));
        written += byte ? *byte : "?";
        at += size;
    }
    return written;
}

std::string transliterated(std::string_view cp866) {
    std::string result;
    for (char c : cp866) {
        if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_') {
            result += c;
        } else if (const std::optional<std::string> letters = cyrillic_letter(static_cast<unsigned char>(c))) {
            result += *letters;
        } else {
            result += '_';
        }
    }
    return result;
}

std::vector<std::string> loadable_names(const std::vector<std::string> &names, std::size_t max_length,
                                        const std::set<std::string> &unnamable) {
    std::vector<std::string> columns(names.size());
    std::vector<bool> kept(names.size(), false);
    std::set<std::string> taken = unnamable;  // upper-cased
    for (std::size_t i = 0; i < names.size(); ++i) {
        kept[i] = is_plain_identifier(names[i]) && (max_length == 0 || names[i].size() <= max_length) &&
                  taken.insert(upper_ascii(names[i])).second;
        if (kept[i]) columns[i] = names[i];
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kept[i]) continue;
        std::string base = transliterated(names[i]);
        if (base.empty() || !is_ascii_letter(base.front())) base.insert(0, "F_");
        std::string column = cut(base, max_length);
        for (int number = 2; taken.count(upper_ascii(column)) != 0; ++number) {
            std::string suffix = std::to_string(number);
            suffix.insert(suffix.begin(), '_');
            column = cut(base, max_length == 0 ? 0 : max_length - suffix.size());
            column += suffix;
        }
        taken.insert(upper_ascii(column));
        columns[i] = column;
    }
    return columns;
}

std::vector<std::pair<std::string, std::string>> renamed_fields(const std::vector<std::string> &names,
                                                                const std::vector<std::string> &columns) {
    std::vector<std::pair<std::string, std::string>> renamed;
    for (std::size_t i = 0; i < names.size() && i < columns.size(); ++i) {
        if (names[i] != columns[i]) renamed.emplace_back(names[i], columns[i]);
    }
    return renamed;
}

}  // namespace app
