// Guessing a table's code page from the letters each decoding makes.
#include "app/cli/text_guess.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include "app/load/code_page_text.h"
#include "app/load/table_structure.h"
#include "dbf/descriptor.h"
#include "toolkit/cp866.h"

namespace app {

namespace {

constexpr const char *kCandidates[] = {"cp866", "cp1251", "cp850", "cp437", "cp1252"};

enum class Glyph : unsigned char { Other, Latin, Cyrillic };

// What a candidate makes of each byte above 127: its code point and kind.
struct Decoding {
    std::string name;
    std::array<char32_t, 128> code{};
    std::array<Glyph, 128> glyph{};
};

char32_t first_code_point(const std::string &utf8) {
    if (utf8.empty()) return 0;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra && i < static_cast<int>(utf8.size()); ++i) code = (code << 6) | (utf8[static_cast<std::size_t>(i)] & 0x3F);
    return code;
}

Glyph glyph_of(char32_t code) {
    if (code >= 0x400 && code <= 0x4FF) return Glyph::Cyrillic;
    if ((code >= 0xC0 && code <= 0x24F && code != 0xD7 && code != 0xF7) || (code >= 0x370 && code <= 0x3FF))
        return Glyph::Latin;
    return Glyph::Other;
}

Decoding decoding_of(const char *name) {
    Decoding decoding;
    decoding.name = name;
    CodePageText page(name);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::string utf8;
        const char c = static_cast<char>(byte);
        const bool lost = page.append_utf8(utf8, std::string_view(&c, 1)) > 0;
        const char32_t code = lost ? 0 : first_code_point(utf8);
        decoding.code[static_cast<std::size_t>(byte - 0x80)] = code;
        decoding.glyph[static_cast<std::size_t>(byte - 0x80)] = glyph_of(code);
    }
    return decoding;
}

const std::vector<Decoding> &decodings() {
    static const std::vector<Decoding> all = [] {
        std::vector<Decoding> made;
        for (const char *name : kCandidates) made.push_back(decoding_of(name));
        return made;
    }();
    return all;
}

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How plausible `text` is as `decoding`'s: per high byte, +1 for a letter in a
// word that fits its script, -2 for no letter.
long score(std::string_view text, const Decoding &decoding) {
    long total = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto is_word = [&](unsigned char c) {
            return is_ascii_letter(c) || (c >= 0x80 && decoding.glyph[c - 0x80] != Glyph::Other);
        };
        const auto c = static_cast<unsigned char>(text[at]);
        if (!is_word(c)) {
            if (c >= 0x80) total -= 2;
            ++at;
            continue;
        }
        std::size_t end = at;
        bool ascii = false;
        while (end < text.size() && is_word(static_cast<unsigned char>(text[end]))) {
            ascii = ascii || is_ascii_letter(static_cast<unsigned char>(text[end]));
            ++end;
        }
        for (std::size_t i = at; i < end; ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b < 0x80) continue;
            const Glyph glyph = decoding.glyph[b - 0x80];
            if ((glyph == Glyph::Cyrillic && !ascii) || (glyph == Glyph::Latin && ascii)) ++total;
        }
        at = end;
    }
    return total;
}

// Whether the two decode every high byte of `present` alike.
bool same_reading(const Decoding &a, const Decoding &b, const std::array<bool, 128> &present) {
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i] && a.code[i] != b.code[i]) return false;
    }
    return true;
}

// UTF-8, with sequences of two or three bytes: a few broken ones are allowed,
// as writers cut a field's text at its width in bytes. Four-byte sequences
// (characters beyond the usual planes) count as broken: bytes of a DOS page
// form them by chance far more often than a table holds such characters.
bool is_multibyte_utf8(std::string_view text) {
    std::size_t multibyte = 0, broken = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 && lead >= 0xC2 ? 1
                                  : (lead & 0xF0) == 0xE0                     ? 2
                                                                              : 4;
        bool whole = extra < 4 && i + extra < text.size();
        for (std::size_t k = 1; whole && k <= extra; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            ++broken;
            ++i;
            continue;
        }
        if (extra > 0) ++multibyte;
        i += extra + 1;
    }
    return multibyte > 0 && broken * 50 <= multibyte;
}

struct Weighed {
    const Decoding *best = nullptr;
    const Decoding *runner_up = nullptr;  // the best of those reading the text otherwise
    long best_score = 0, runner_score = 0;
};

Weighed weigh(std::string_view text) {
    std::array<bool, 128> present{};
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) present[static_cast<unsigned char>(c) - 0x80] = true;
    Weighed weighed;
    std::vector<long> scores;
    for (const Decoding &decoding : decodings()) scores.push_back(score(text, decoding));
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (weighed.best == nullptr || scores[i] > weighed.best_score) {
            weighed.best = &decodings()[i];
            weighed.best_score = scores[i];
        }
    }
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const Decoding &other = decodings()[i];
        if (same_reading(other, *weighed.best, present)) continue;
        if (weighed.runner_up == nullptr || scores[i] > weighed.runner_score) {
            weighed.runner_up = &other;
            weighed.runner_score = scores[i];
        }
    }
    return weighed;
}

// A clear win: positive, and well ahead of every page that reads the text otherwise.
bool clear(const Weighed &weighed) {
    if (weighed.best == nullptr || weighed.best_score <= 0) return false;
    if (weighed.runner_up == nullptr) return true;
    return weighed.best_score >= 2 * std::max(weighed.runner_score, 0L) + 2;
}

}  // namespace

std::string character_text(const std::string &path, std::size_t limit) {
    const TableStructure table(TableStructure::File{path});
    if (!table.reached(DBF_CHECKED)) return "";
    struct Span {
        std::size_t offset, length;
    };
    std::vector<Span> spans;
    std::size_t offset = 1;
    for (int i = 0; i < table.field_count(); ++i) {
        const Dbf_descriptor &field = table.field(i);
        if (UPCH866(field.type) == 'C') spans.push_back({offset, static_cast<std::size_t>(field.length)});
        offset += static_cast<std::size_t>(field.length);
    }
    const auto record_length = static_cast<std::size_t>(static_cast<std::uint16_t>(table.read().header.record_length));
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::uint16_t>(table.read().header.header_length));
    std::string text, record(record_length, '\0');
    for (std::int32_t n = 0; n < table.read().records && text.size() < limit; ++n) {
        if (!in.read(record.data(), static_cast<std::streamsize>(record_length))) break;
        if (record[0] == '*') continue;
        for (const Span &span : spans) {
            if (span.offset + span.length > record.size()) continue;
            text.append(record, span.offset, span.length).push_back(' ');
        }
    }
    return text;
}

TextGuess guess_code_page(std::string_view text) {
    TextGuess guess;
    guess.high_bytes = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!guess.high_bytes) return guess;
    if (is_multibyte_utf8(text)) {
        guess.code_page = "utf-8";
        return guess;
    }
    const Weighed weighed = weigh(text);
    if (weighed.runner_up != nullptr) guess.runner_up = weighed.runner_up->name;
    if (clear(weighed)) guess.code_page = weighed.best->name;
    return guess;
}

std::string clearly_better_than(std::string_view text, const std::string &code_page) {
    const Weighed weighed = weigh(text);
    if (!clear(weighed) || weighed.best->name == code_page) return "";
    // A page that reads the text as the winner does is as good as it.
    for (const Decoding &decoding : decodings()) {
        if (decoding.name != code_page) continue;
        std::array<bool, 128> present{};
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80) present[static_cast<unsigned char>(c) - 0x80] = true;
        if (same_reading(decoding, *weighed.best, present)) return "";
        return score(text, decoding) * 2 + 2 <= weighed.best_score ? weighed.best->name : "";
    }
    return "";
}

}  // namespace app
