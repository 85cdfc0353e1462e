// ASCII letter case, for the names that ignore it outside the tables: file names, SQL words, connection keys.
#pragma once

#include <string_view>

// The capital of an ASCII letter a-z; every other byte stays (cp866 letters
// too: UPCH866 moves those).
constexpr char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `a` and `b` have the same length and the same bytes after
// ascii_upper. Blanks count, unlike SZCMP's.
bool ascii_same(std::string_view a, std::string_view b);
