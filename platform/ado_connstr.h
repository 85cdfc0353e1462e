// Connection strings: "key=value;" entries read and written by the usual quoting rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ado::connstr {

struct Entry {
    std::string key;    // as written, blanks around it cut; "==" inside read as "="
    std::string value;  // unquoted, exactly as it was meant
};

// Splits a connection string into its entries. Keys are unique (compared
// without regard to case); a malformed string or a repeated key raises
// EDatabaseError, whose text never quotes any part of the string.
std::vector<Entry> parse(std::string_view text);

// The value of `key` (compared without regard to case), when present.
std::optional<std::string> find(const std::vector<Entry> &entries, std::string_view key);

// `value` written so that parse() reads it back unchanged.
std::string quote(std::string_view value);

}  // namespace ado::connstr
