// veskar: the window that loads a DBF table into a database table.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/window/form.h"
#include "app/window/qt_boxes.h"
#include "app/window/window_text.h"
#include "app/load/settings.h"
#include "boxes/winuser.h"

int main(int argc, char **argv) {
    // ODBC drivers without wide-character entry points convert by the locale.
    std::setlocale(LC_ALL, "");
    // Both are answered before Qt looks for a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(app::window_help().c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(app::window_version().c_str(), stdout);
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
