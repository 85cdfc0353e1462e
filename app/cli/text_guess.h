// The code page of a table that names none, guessed from its text: valid
// UTF-8 with multi-byte sequences is UTF-8; else each candidate code page
// (cp866, cp1251, cp850, cp437, cp1252) decodes the bytes above 127, and the
// one whose decoding makes the most plausible letters wins when it clearly
// does. A byte is plausible as a Cyrillic letter inside a word of such
// letters, as a Latin letter beside ASCII letters (Western words are mostly
// ASCII); a byte a page decodes as no letter (box drawing, a symbol, nothing)
// counts against that page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

struct TextGuess {
    std::string code_page;  // the winner, empty when no page clearly wins (or there is nothing to weigh)
    std::string runner_up;  // the best page decoding the text otherwise; empty when none
    bool high_bytes = false;  // the text has bytes above 127
};

// The bytes of the character fields of the table file at `path`, record
// after record, at most `limit` of them; empty when it cannot be read.
std::string character_text(const std::string &path, std::size_t limit);

// The guess for `text`.
TextGuess guess_code_page(std::string_view text);

// Whether `text` decoded as `code_page` is less plausible than as another
// candidate that clearly wins; that one's name, else empty.
std::string clearly_better_than(std::string_view text, const std::string &code_page);

}  // namespace app
