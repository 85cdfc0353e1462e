// The manual pages veskar-cli(1) and veskar(1) and the bash completion, made from the option rows at build time.
#pragma once

#include <string>

namespace app {

// roff for man(1).
std::string cli_manual_page();
std::string window_manual_page();

// A bash completion script for veskar-cli: its options, their choices, files and folders.
std::string cli_bash_completion();

}  // namespace app
