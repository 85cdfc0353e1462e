// The window's command line: its options and description, the one source of its --help and of veskar(1).
#include "app/window/window_text.h"

#include "app/cli/version.h"

namespace app {

const std::vector<WindowOption> &window_options() {
    static const std::vector<WindowOption> options = {
        {"--help, -h", "print this text and exit, without opening the window"},
        {"--version", "print the program's name and version and exit, without opening the window"},
        {"Qt options", "the options Qt takes, such as -platform NAME or -display DISPLAY"},
    };
    return options;
}

const char *window_description() {
    return R"(Opens the window "Из DBF в ORACLE". Type the name of a table whose file
NAME.dbf lies in the current directory, the data source and user/password,
and press "OK !": the table is created in the database from the file's
fields (an existing one is replaced only when you confirm) and every record
not marked deleted is inserted. Enter moves to the next field, Esc closes.

Data source: empty for the SQLite file veskar.db in the current directory;
FILE.db, FILE.sqlite, FILE.sqlite3 or a path with "/" for that SQLite file;
anything else names an ODBC data source.

Settings: $XDG_CONFIG_HOME/veskar/veskar.conf (default
~/.config/veskar/veskar.conf), lines BaseDefault=SOURCE and
UidDefault=USER/PASS, the first texts of the two fields; VESKAR_BASE and
VESKAR_UID override them. UidDefault is ignored, with a warning, unless only
you may read the file.

For loads from a terminal or a script, see veskar-cli.)";
}

std::string window_help() {
    std::string text = std::string("Usage: veskar [OPTION]...\n\n") + window_description() + "\n\nOptions:\n";
    for (const WindowOption &option : window_options()) {
        std::string left = std::string("  ") + option.name;
        left += std::string(left.size() < 14 ? 14 - left.size() : 1, ' ');
        text += left + option.text + "\n";
    }
    return text;
}

std::string window_version() { return std::string("veskar (") + VESKAR_NAME + ") " + VESKAR_VERSION + "\n"; }

}  // namespace app
