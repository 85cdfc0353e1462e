// Index builds, seeks and ordered walks over generated tables, against the system's sort command and an in-memory binary search of the same keys.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "ntx/ntx.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The key of record r (from 0): ascending keys are the record number in
// digits; random ones are letters from a generator seeded per table.
std::string make_key(long r, int key_length, bool ascending, std::mt19937_64 &random) {
    std::string key(static_cast<std::size_t>(key_length), ' ');
    if (ascending) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*ld", key_length < 12 ? key_length : 12, r);
        std::memcpy(key.data(), digits, std::strlen(digits) < key.size() ? std::strlen(digits) : key.size());
    } else {
        for (char &c : key) c = static_cast<char>('A' + random() % 26);
    }
    return key;
}

// Writes T.dbf (one character field KEY) and keys.txt (the same keys, a line each).
void write_table(long records, int key_length, bool ascending) {
    std::ofstream table("T.dbf", std::ios::binary);
    std::ofstream lines("keys.txt", std::ios::binary);
    unsigned char header[32] = {0x03, 99, 12, 31};
    const int header_length = 32 + 32 + 1, record_length = 1 + key_length;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<unsigned char>(records >> (8 * i));
    header[8] = header_length & 0xFF;
    header[9] = header_length >> 8;
    header[10] = record_length & 0xFF;
    header[11] = record_length >> 8;
    unsigned char field[32] = {'K', 'E', 'Y'};
    field[11] = 'C';
    field[16] = static_cast<unsigned char>(key_length);
    table.write(reinterpret_cast<char *>(header), 32);
    table.write(reinterpret_cast<char *>(field), 32);
    table.put('\r');
    std::mt19937_64 random(static_cast<unsigned long>(records) * 131 + static_cast<unsigned long>(key_length));
    std::string row;
    for (long r = 0; r < records; ++r) {
        const std::string key = make_key(r, key_length, ascending, random);
        row = " " + key;
        table.write(row.data(), static_cast<std::streamsize>(row.size()));
        lines << key << '\n';
    }
    table.put('\x1A');
}

struct Run {
    double seconds = 0;
    long peak_kb = 0;   // the child's peak resident size
    long grown_kb = 0;  // how far the work raised it above the child's size at its start
};

// A field of /proc/self/status in KB ("VmRSS", "VmHWM"), 0 when unknown.
long status_kb(const char *field) {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') kb = std::atol(line + length + 1);
    }
    std::fclose(status);
    return kb;
}

// Runs `work` in a child process: its wall time and its own memory peak.
template <typename Work>
Run in_child(Work work) {
    std::fflush(nullptr);
    int growth[2];
    if (::pipe(growth) != 0) {
        std::perror("ntx_bench: pipe");
        std::exit(1);
    }
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const long before = status_kb("VmRSS");
        work();
        std::fflush(nullptr);
        const long grown = status_kb("VmHWM") - before;
        if (::write(growth[1], &grown, sizeof grown) != sizeof grown) ::_exit(1);
        ::_exit(0);
    }
    ::close(growth[1]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run{seconds_since(start), usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        ::read(growth[0], &run.grown_kb, sizeof run.grown_kb) != sizeof run.grown_kb) {
        std::fprintf(stderr, "the measured work failed (status %d)\n", status);
        std::exit(1);
    }
    ::close(growth[0]);
    return run;
}

Run build_index() {
    return in_child([] {
        Dbfuse("T", nullptr, nullptr, 0);
        Ntx_creat("KEY", "IDX", 100, -1);
        Dbf_close(nullptr);
    });
}

Run system_sort() {
    return in_child([] {
        const int status = std::system("LC_ALL=C sort -o sorted.txt keys.txt");
        if (status != 0) ::_exit(1);
    });
}

// The in-memory yardstick of the seeks: the first of the sorted keys not below each key sought.
double binary_searches(const std::vector<std::string> &sorted, const std::vector<const std::string *> &sought,
                       long &found) {
    found = 0;
    const auto start = Clock::now();
    for (const std::string *key : sought) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), *key);
        found += at != sorted.end() && *at == *key;
    }
    return seconds_since(start);
}

// Seeks of `count` keys of the table in random order, through the built index,
// in rounds interleaved with a binary search of the same keys in a sorted
// array in memory; prints the median rates and the median and range of their ratio.
Run seek_keys(long records, int key_length, bool ascending, long count, bool set_record) {
    return in_child([=] {
        std::vector<std::string> keys;
        std::mt19937_64 table_random(static_cast<unsigned long>(records) * 131 + static_cast<unsigned long>(key_length));
        for (long r = 0; r < records; ++r) keys.push_back(make_key(r, key_length, ascending, table_random));
        std::mt19937_64 random(7);
        std::vector<const std::string *> sought;
        for (long k = 0; k < count; ++k) sought.push_back(&keys[random() % keys.size()]);
        std::vector<std::string> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        Dbfuse("T", "IDX", "KEY", 0);
        std::vector<double> ours, theirs, ratios;
        long found = 0, searched = 0;
        for (int round = 0; round < 5; ++round) {
            found = 0;
            const auto start = Clock::now();
            for (const std::string *key : sought) found += Ntxfind(key->c_str(), set_record);
            ours.push_back(seconds_since(start));
            theirs.push_back(binary_searches(sorted, sought, searched));
            ratios.push_back(theirs.back() / ours.back());
        }
        Dbf_close(nullptr);
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        std::printf("    %ld seeks (%s): %.0f seeks/s, %ld found; binary search in memory %.0f seeks/s, %ld found;"
                    " ratio %.2f (%.2f - %.2f)\n",
                    count, set_record ? "positioning the table" : "cursor only", count / median(ours), found,
                    count / median(theirs), searched, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    });
}

// Every record in key order: Ntxtop, then Ntxskip to the end.
Run ordered_walk(long records) {
    return in_child([=] {
        Dbfuse("T", "IDX", "KEY", 0);
        const auto start = Clock::now();
        long visited = 0;
        for (Ntxtop(); !Dbfeof(); Ntxskip(1)) ++visited;
        const double seconds = seconds_since(start);
        Dbf_close(nullptr);
        if (visited != records) ::_exit(1);
        std::printf("    ordered walk: %.3f s, %.0f records/s\n", seconds, visited / seconds);
    });
}

void print_build(long records, int key_length, bool ascending, const Run &build, const Run &sort) {
    std::printf("%9ld records  key %2d  %-9s  build %7.3f s  %9.0f rec/s  peak %5ld KB (+%4ld)  sort(1) %6.3f s  "
                "ratio %5.2f\n",
                records, key_length, ascending ? "ascending" : "random", build.seconds, records / build.seconds,
                build.peak_kb, build.grown_kb, sort.seconds, build.seconds / sort.seconds);
}

void usage() {
    std::puts(
        "ntx_bench [--quick] [--big]\n"
        "\n"
        "Builds indexes over generated tables of 1 000 000 records (key lengths\n"
        "10 and 40, keys random and ascending) and seeks random keys in them, in\n"
        "a temporary folder. Prints seconds, records per second, the memory peak\n"
        "of the build process (in brackets: how far the build raised it), and\n"
        "the ratio to `LC_ALL=C sort` of the same keys, measured in the same\n"
        "run; for the seeks, the ratio to a binary search of the same keys\n"
        "sorted in memory (5 interleaved rounds: median and range), and the\n"
        "time of a walk through all records in key order; then how the build\n"
        "time grows from 100 000 random keys on.\n"
        "\n"
        "  --quick  100 000 records only\n"
        "  --big    also 10 000 000 random keys of length 10\n"
        "  --help   this text");
}

struct Measured {
    long records;
    int key_length;
    double seconds;
};

// Builds and sorts one generated table; gives the build's time.
Measured measure(long records, int key_length, bool ascending, bool seeks) {
    write_table(records, key_length, ascending);
    const Run sort = system_sort();
    const Run build = build_index();
    print_build(records, key_length, ascending, build, sort);
    if (seeks) {
        seek_keys(records, key_length, ascending, 100000, false);
        seek_keys(records, key_length, ascending, 100000, true);
        ordered_walk(records);
    }
    return {records, key_length, build.seconds};
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = false, big = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--big") == 0) {
            big = true;
        } else {
            usage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    char folder[] = "/tmp/ntx-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) {
        std::perror("ntx_bench: temporary folder");
        return 1;
    }

    std::puts("Index builds (Ntx_creat) against LC_ALL=C sort of the same keys; ratio = build / sort:");
    const long records = quick ? 100000 : 1000000;
    std::vector<Measured> random_builds;
    for (int key_length : {10, 40}) {
        if (!quick) random_builds.push_back(measure(100000, key_length, false, false));
        random_builds.push_back(measure(records, key_length, false, true));
        if (big && key_length == 10) random_builds.push_back(measure(10000000, key_length, false, false));
    }
    for (int key_length : {10, 40}) measure(records, key_length, true, key_length == 10);

    std::puts("\nGrowth of the build with random keys:");
    for (std::size_t i = 1; i < random_builds.size(); ++i) {
        const Measured &from = random_builds[i - 1], &to = random_builds[i];
        if (from.key_length != to.key_length) continue;
        std::printf("  key %2d  %9ld -> %9ld records: time x%.1f for x%.0f records\n", to.key_length, from.records,
                    to.records, to.seconds / from.seconds, static_cast<double>(to.records) / from.records);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
