// The SHA-256 of a file's bytes, for the journal of whole loads.
#pragma once

#include <optional>
#include <string>

namespace app {

// 64 lower-case hexadecimal digits; nothing when the file cannot be read.
std::optional<std::string> file_sha256(const std::string &path);

}  // namespace app
