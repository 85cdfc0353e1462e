// cp866 and UTF-8 for what veskar-cli takes from and shows on a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// Every cp866 byte as its character in UTF-8.
std::string cp866_to_utf8(std::string_view cp866);

// The same for showing text taken from a file: control characters become \xNN.
std::string shown_cp866(std::string_view cp866);

// A field name of a file as shown: as shown_cp866 for `code_page` empty (a
// load reading cp866 by DOS2WIN) or cp866, else read in that code page (an
// iconv name): control characters as \xNN, bytes it lacks as U+FFFD.
std::string shown_name(std::string_view bytes, const std::string &code_page);

// UTF-8 as cp866; nothing when a character has no cp866 byte or the text is not UTF-8.
std::optional<std::string> utf8_to_cp866(std::string_view utf8);

}  // namespace app
