// veskar-cli: loads the named tables from a terminal or a script, as presses of "OK !" would.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_options.h"
#include "app/cli_side.h"
#include "app/settings.h"
#include "app/workflow.h"
#include "platform/ado.h"
#include "platform/winuser.h"

namespace {

constexpr int kLoaded = 0;
constexpr int kNotLoaded = 1;
constexpr int kDatabaseError = 2;
constexpr int kFatal = 3;

int load_tables(const app::CliOptions &options, const app::Settings &settings) {
    app::CliSide side(options.base.value_or(settings.BaseDefault.value_or("")), settings.UidDefault,
                      isatty(STDERR_FILENO) == 1);
    const int hook = winuser::add_before_wait([&side] { side.progress().break_line(); });

    int status = kLoaded;
    {
        const app::FieldTypes types =
            options.all_types || settings.AllTypes ? app::FieldTypes::All : app::FieldTypes::Specified;
        app::Workflow workflow(side, types);
        for (const std::string &table : options.tables) {
            side.set_table(table);
            try {
                if (workflow.Button1Click() != app::ClickEnd::Loaded) status = std::max(status, kNotLoaded);
            } catch (const ado::EDatabaseError &error) {
                side.progress().break_line();
                std::fprintf(stderr, "veskar-cli: %s: %s\n", table.c_str(), error.what());
                status = kDatabaseError;
            }
        }
    }
    winuser::remove_before_wait(hook);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    // ODBC drivers without wide-character entry points convert by the locale.
    std::setlocale(LC_ALL, "");

    std::string error;
    const auto options = app::parse_cli_options(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "veskar-cli: %s\nTry 'veskar-cli --help'.\n", error.c_str());
        return kNotLoaded;
    }
    if (options->help) {
        std::fputs(app::cli_help().c_str(), stdout);
        return 0;
    }

    const app::Settings settings = app::load_settings();
    for (const std::string &warning : settings.warnings) std::fprintf(stderr, "veskar-cli: warning: %s\n", warning.c_str());

    winuser::install(std::make_unique<winuser::ConsoleBackend>(options->assume_yes));
    try {
        return load_tables(*options, settings);
    } catch (const std::exception &failure) {
        // Not the database's: nothing of the load can be trusted to go on.
        std::fprintf(stderr, "veskar-cli: %s\n", failure.what());
        return kFatal;
    }
}
