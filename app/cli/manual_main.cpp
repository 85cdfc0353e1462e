// veskar-manual: writes veskar-cli.1, veskar.1 or the bash completion, as the build asks.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/cli/manual.h"

// Writes one of three generated texts, chosen by the first argument, to the file named by the
// second, and exits with 1 on bad arguments or a failed write.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("Usage: veskar-manual veskar-cli.1|veskar.1|completion OUTPUT\n", stderr);
        return 1;
    }
    std::string text;
    if (std::strcmp(argv[1], "veskar-cli.1") == 0) {
        text = app::cli_manual_page();
    } else if (std::strcmp(argv[1], "veskar.1") == 0) {
        text = app::window_manual_page();
    } else if (std::strcmp(argv[1], "completion") == 0) {
        text = app::cli_bash_completion();
    } else {
        std::fprintf(stderr, "veskar-manual: no such text: %s\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    // Closing before the test flushes the buffer, so a write that fails only at the end, as on a
    // full disk, still gives status 1.
    out.close();
    if (!out) {
        std::fprintf(stderr, "veskar-manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
