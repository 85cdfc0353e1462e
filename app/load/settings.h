// The settings BaseDefault, UidDefault and (for veskar-cli only) AllTypes: a file of Name=value lines, overridden by the environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Settings {
    std::optional<std::string> BaseDefault;  // initial data source (UTF-8)
    std::optional<std::string> UidDefault;   // initial user/password (UTF-8)
    bool AllTypes = false;                   // AllTypes=1: veskar-cli loads as with --all-types
    std::vector<std::string> warnings;       // for the operator, one line each
};

// $XDG_CONFIG_HOME/veskar/veskar.conf, or ~/.config/veskar/veskar.conf.
std::string settings_path();

// Reads the file (when there is one), then VESKAR_BASE and VESKAR_UID. A
// UidDefault in a file that its group or others may read is ignored, with a
// warning: it holds a password.
Settings load_settings();

}  // namespace app
