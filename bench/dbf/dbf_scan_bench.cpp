// Scans a generated table of large records with Ntxtop and Ntxskip 1, in the default window and in the
// loader's, against plain large reads of the same file and against cat.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf.h"

namespace {

constexpr int kRecordLength = 500;  // flag, NAME C(200), ADDR C(200), SUMMA N(12,2), CODE C(87)

void put16(unsigned char *at, int value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void write_table(const std::string &path, long records) {
    struct FieldLayout {
        const char *name;
        char type;
        int length;
        int decimals;
    };
    const FieldLayout fields[] = {{"NAME", 'C', 200, 0}, {"ADDR", 'C', 200, 0}, {"SUMMA", 'N', 12, 2}, {"CODE", 'C', 87, 0}};
    const int field_count = 4;
    const int header_length = 32 + 32 * field_count + 1;
    std::vector<unsigned char> header(header_length, 0);
    header[0] = 0x03;
    header[1] = 26, header[2] = 1, header[3] = 1;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<unsigned char>((records >> (8 * i)) & 0xFF);
    put16(&header[8], header_length);
    put16(&header[10], kRecordLength);
    for (int f = 0; f < field_count; ++f) {
        unsigned char *d = &header[32 + 32 * f];
        std::memcpy(d, fields[f].name, std::strlen(fields[f].name));
        d[11] = static_cast<unsigned char>(fields[f].type);
        d[16] = static_cast<unsigned char>(fields[f].length);
        d[17] = static_cast<unsigned char>(fields[f].decimals);
    }
    header[header_length - 1] = 0x0D;

    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(header.data(), 1, header.size(), out);
    std::string record(kRecordLength, ' ');
    for (long r = 1; r <= records; ++r) {
        char text[64];
        std::snprintf(text, sizeof text, "Record %ld", r);
        std::memcpy(&record[1], text, std::strlen(text));
        std::snprintf(text, sizeof text, "%12.2f", static_cast<double>(r) / 100.0);
        std::memcpy(&record[401], text, 12);
        std::fwrite(record.data(), 1, record.size(), out);
    }
    std::fputc(0x1A, out);
    std::fclose(out);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the whole file with large read calls; gives the time taken.
double plain_read(const std::string &path, long *checksum) {
    std::vector<char> block(1 << 20);
    auto start = std::chrono::steady_clock::now();
    int fd = open(path.c_str(), O_RDONLY);
    long sum = 0;
    for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;) sum += block[static_cast<size_t>(got) - 1];
    close(fd);
    *checksum = sum;
    return seconds_since(start);
}

// cat of the file into /dev/null, the process started and waited for; gives the time taken.
double cat_read(const std::string &path) {
    const std::string command = "cat " + path + " > /dev/null";
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "dbf_scan_bench: cat failed\n");
    return seconds_since(start);
}

// Walks every visible record through the engine with a window of `capacity`
// records (0: the default); gives the time taken.
double engine_scan(const std::string &table, int capacity, long *records) {
    auto start = std::chrono::steady_clock::now();
    Dbfuse(table.c_str(), nullptr, nullptr, capacity);
    long seen = 0;
    for (; !Dbfeof(); Ntxskip(1)) seen += Cur_db->fields[0].value[0] != '\0';
    Dbf_close(nullptr);
    *records = seen;
    return seconds_since(start);
}

}  // namespace

int main(int argc, char **argv) {
    long records = 100000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: dbf_scan_bench [--records N] [--rounds N]\n"
                        "Generates a table of N records of %d bytes (default 100000) in a temporary folder,\n"
                        "scans it with Ntxtop and Ntxskip 1 in the default window and in the loader's (the\n"
                        "largest the library takes), reads it with 1 MiB read calls and with cat; prints the\n"
                        "best of the rounds (default 3) as records per second and each scan's speed as a\n"
                        "ratio of cat's.\n",
                        kRecordLength);
            return 0;
        }
        if ((arg == "--records" || arg == "--rounds") && i + 1 < argc) {
            long value = std::strtol(argv[++i], nullptr, 10);
            if (value < 1) {
                std::fprintf(stderr, "dbf_scan_bench: %s needs a positive number\n", arg.c_str());
                return 2;
            }
            if (arg == "--records") records = value;
            else rounds = static_cast<int>(value);
            continue;
        }
        std::fprintf(stderr, "dbf_scan_bench: unknown argument %s (see --help)\n", arg.c_str());
        return 2;
    }

    namespace fs = std::filesystem;
    std::string dir_pattern = (fs::temp_directory_path() / "veskar-bench-XXXXXX").string();
    if (mkdtemp(dir_pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path old_dir = fs::current_path();
    fs::current_path(dir_pattern);
    write_table("scan.dbf", records);
    const double megabytes = static_cast<double>(fs::file_size("scan.dbf")) / 1e6;
    std::printf("table: %ld records of %d bytes, %.0f MB\n", records, kRecordLength, megabytes);

    const int window = Dbf_largest_capacity(kRecordLength);
    double best_read = 1e30, best_cat = 1e30, best_default = 1e30, best_window = 1e30;
    long checksum = 0, seen = 0;
    for (int round = 0; round < rounds; ++round) {
        best_read = std::min(best_read, plain_read("scan.dbf", &checksum));
        best_cat = std::min(best_cat, cat_read("scan.dbf"));
        best_default = std::min(best_default, engine_scan("scan", 0, &seen));
        best_window = std::min(best_window, engine_scan("scan", window, &seen));
    }
    if (seen != records) std::fprintf(stderr, "dbf_scan_bench: the scan saw %ld records\n", seen);
    const auto line = [&](const char *what, double seconds) {
        std::printf("%-40s %.3f s, %9.0f records/s, %5.0f MB/s\n", what, seconds, static_cast<double>(records) / seconds,
                    megabytes / seconds);
    };
    line("engine scan, default window (Ntxskip 1):", best_default);
    char label[64];
    std::snprintf(label, sizeof label, "engine scan, loader's window of %d:", window);
    line(label, best_window);
    line("plain read (1 MiB calls):", best_read);
    line("cat > /dev/null:", best_cat);
    std::printf("default window: %.2fx cat\n", best_cat / best_default);
    std::printf("loader's window: %.2fx cat (target 0.45x)\n", best_cat / best_window);

    fs::current_path(old_dir);
    fs::remove_all(dir_pattern);
    return checksum == -1 ? 1 : 0;
}
