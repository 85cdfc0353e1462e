// Writes the sample table: make_kadr FILE [RECORDS [SEED]].
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "samples/kadr_table.h"

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "Usage: make_kadr FILE [RECORDS [SEED]]\n");
        return 1;
    }
    const long long records = argc > 2 ? std::atoll(argv[2]) : 300;
    const unsigned long seed = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "make_kadr: cannot write %s\n", argv[1]);
        return 1;
    }
    const long long deleted = samples::write_kadr(out, records, static_cast<std::uint32_t>(seed));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_kadr: writing %s failed\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld records, %lld marked deleted\n", argv[1], records, deleted);
    return 0;
}
