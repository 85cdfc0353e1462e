// Scans a generated table of large records with Ntxtop and Ntxskip 1, against plain large reads of the same file.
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

// Walks every visible record through the engine; gives the time taken.
double engine_scan(const std::string &table, long *records) {
    auto start = std::chrono::steady_clock::now();
    Dbfuse(table.c_str(), nullptr, nullptr, 0);
    long seen = 0;
    for (; !Dbfeof(); Ntxskip(1)) seen += Cur_db->fields[0].value[0] != '\0';
    Dbf_close(nullptr);
    *records = seen;
    return seconds_since(start);
}

}  // namespace

int main(int argc, char **argv) {
    long records = 1000000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: dbf_scan_bench [--records N] [--rounds N]\n"
                        "Generates a table of N records of %d bytes (default 1000000) in a temporary folder,\n"
                        "scans it with Ntxtop and Ntxskip 1, and reads it with 1 MiB read calls; prints the\n"
                        "best of the rounds (default 3) as records per second and the ratio of the two.\n",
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

    double best_read = 1e30, best_scan = 1e30;
    long checksum = 0, seen = 0;
    for (int round = 0; round < rounds; ++round) {
        best_read = std::min(best_read, plain_read("scan.dbf", &checksum));
        best_scan = std::min(best_scan, engine_scan("scan", &seen));
    }
    if (seen != records) std::fprintf(stderr, "dbf_scan_bench: the scan saw %ld records\n", seen);
    std::printf("engine scan (Ntxtop, Ntxskip 1): %.3f s, %.0f records/s, %.0f MB/s\n", best_scan,
                static_cast<double>(seen) / best_scan, megabytes / best_scan);
    std::printf("plain read (1 MiB calls):        %.3f s, %.0f records/s, %.0f MB/s\n", best_read,
                static_cast<double>(records) / best_read, megabytes / best_read);
    std::printf("ratio scan time / read time:     %.1f\n", best_scan / best_read);

    fs::current_path(old_dir);
    fs::remove_all(dir_pattern);
    return checksum == -1 ? 1 : 0;
}
