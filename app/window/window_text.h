// The window's command line: its options and description, the one source of its --help and of veskar(1).
#pragma once

#include <string>
#include <vector>

namespace app {

struct WindowOption {
    const char *name;
    const char *text;
};

// --help, --version and what Qt takes.
const std::vector<WindowOption> &window_options();

// What the window does, in paragraphs separated by blank lines.
const char *window_description();

// The text of veskar --help.
std::string window_help();

// The text of veskar --version.
std::string window_version();

}  // namespace app
