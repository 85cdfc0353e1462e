// What the journal and the claims of a target database write: literals, upper-cased names, UTC times.
#pragma once

#include <string>

namespace app {

// A quoted literal: the text with every "'" doubled, between quotes.
std::string sql_literal(const std::string &text);

std::string upper_ascii(std::string text);

// This machine's name ("unknown host" when it has none).
std::string host_name();

// This machine and process as the journal and the claims name them: "HOST, process N".
std::string this_machine();

// Now, UTC, as YYYY-MM-DDTHH:MM:SSZ.
std::string utc_now();

}  // namespace app
