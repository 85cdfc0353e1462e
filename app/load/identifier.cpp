// The plain identifier test.
#include "app/load/identifier.h"

namespace app {

namespace {
bool is_latin_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool is_plain_identifier(std::string_view text) {
    if (text.empty() || !is_latin_letter(text.front())) return false;
    for (char c : text.substr(1)) {
        if (!is_latin_letter(c) && !is_digit(c) && c != '_' && c != '$' && c != '#') return false;
    }
    return true;
}

}  // namespace app
