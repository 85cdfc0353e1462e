// A text as a POSIX extended regular expression that matches it literally, for death tests' messages.
#pragma once

#include <string>

namespace testsupport {

inline std::string literally(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\.[]()*+?{}|^$").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace testsupport
