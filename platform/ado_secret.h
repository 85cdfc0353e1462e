// Keeping a password out of the messages of a database's drivers and client libraries.
#pragma once

#include <string>

namespace ado {

// `text` with every occurrence of `secret` as "***". An occurrence inside a
// longer word is part of that word ("x" in "unixODBC"), not the password.
std::string without_secret(std::string text, const std::string &secret);

}  // namespace ado
