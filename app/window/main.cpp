// veskar: the window that loads a DBF table into a database table.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/window/form.h"
#include "app/window/qt_boxes.h"
#include "app/load/settings.h"
#include "boxes/winuser.h"

namespace {

constexpr const char *kHelp = R"(Usage: veskar [Qt options]

Opens the window "Из DBF в ORACLE". Type the name of a table whose file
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

For loads from a terminal or a script, see veskar-cli --help.
)";

}  // namespace

int main(int argc, char **argv) {
    // ODBC drivers without wide-character entry points convert by the locale.
    std::setlocale(LC_ALL, "");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }

    QApplication application(argc, argv);
    winuser::install(std::make_unique<app::QtBoxes>());
    try {
        const app::Settings settings = app::load_settings();
        for (const std::string &warning : settings.warnings)
            std::fprintf(stderr, "veskar: warning: %s\n", warning.c_str());
        TForm1 Form1(settings);
        winuser::install(std::make_unique<app::QtBoxes>(&Form1));
        Form1.show();
        application.exec();
    } catch (const std::exception &error) {
        // What reaches the top is shown, and the program still ends normally.
        MessageBox(error.what(), "VESKAR", MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBox("", "VESKAR", MB_OK | MB_ICONERROR);
    }
    // No box may need the window's event loop from here on.
    winuser::install(std::make_unique<winuser::ConsoleBackend>());
    return 0;
}
