// Writes generated seed inputs for one harness into a folder: valid files and damaged variants of them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "fuzz/harness.h"
#include "fuzz/tables.h"
#include "ntx/ntx.h"
#include "tests/support/dbf_writer.h"

namespace {

using testsupport::DbfField;
using testsupport::DbfRecord;

std::string Out;
int Written = 0;

void put(const std::string &bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed-%03d", Written++);
    fuzz::write_file(Out + name, bytes.data(), bytes.size());
}

void set16(std::string &bytes, std::size_t at, int value) {
    if (at + 1 >= bytes.size()) return;
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A file and the usual ways it comes damaged: cut short, lengths and counts that lie.
void put_with_damage(const std::string &file, const std::vector<std::size_t> &length_fields) {
    put(file);
    for (std::size_t cut : {std::size_t{1}, std::size_t{31}, std::size_t{33}, file.size() / 2, file.size() - 2})
        if (cut < file.size()) put(file.substr(0, cut));
    for (std::size_t at : length_fields)
        for (int value : {0, 1, 31, 32767, -1, 1024}) {
            std::string damaged = file;
            set16(damaged, at, value);
            put(damaged);
        }
}

void dbf_seeds() {
    const std::vector<DbfField> fields = {{"FAM", 'C', 12, 0}, {"OKLAD", 'N', 9, 2}, {"DATR", 'D', 8, 0},
                                          {"NOTE", 'C', 300, 0}, {"KOD", 'N', 3, 0}};
    std::vector<DbfRecord> records;
    for (int i = 0; i < 6; ++i)
        records.push_back({{testsupport::cp866("Иванов") + std::to_string(i), std::to_string(i * 1000) + ".50",
                            i % 2 ? "" : "20070305", "O'Brien \\ " + std::to_string(i), std::to_string(-i)},
                           i == 3});
    const std::string table = testsupport::build_dbf(fields, records, testsupport::dated_options());
    put_with_damage(table, {8, 10, 32 + 16, 64 + 16, 96 + 16, 128 + 16});
    testsupport::DbfOptions odd;
    odd.eof_byte = false;
    odd.extra_header_bytes = 5;
    odd.extra_record_bytes = 3;
    odd.stated_count = 1000;
    put(testsupport::build_dbf(fields, records, odd));
    put(testsupport::build_dbf({{"A", 'L', 1, 0}, {"M", 'M', 10, 0}, {"F", 'F', 20, 5}}, {{{"T", "", "1.5"}}}));
    put(testsupport::build_dbf({}, {}));
    std::string nul_numeric = testsupport::build_dbf({{"AMT", 'N', 5, 0}}, {{{"1"}}});
    std::memset(&nul_numeric[nul_numeric.size() - 6], 0, 5);
    put(nul_numeric);
}

void ntx_seeds() {
    const std::string table = fuzz::index_table();
    for (const char *expression : {"NAME", "NUM", "NAME+DAT", "DAT+NUM+NAME", "@3NAME", "#KEY+NAME"}) {
        fuzz::write_file("T.dbf", table.data(), table.size());
        std::remove("I.ntx");
        const bool built = fuzz::run_guarded([expression] {
            Dbfuse("T", nullptr, nullptr, 0);
            Ntxuse("I", expression);
            Dbf_close(nullptr);
        });
        fuzz::finish_input(built);
        if (!built) continue;
        put_with_damage(testsupport::read_file("I.ntx"), {4, 12, 14, 18, 20, 1024, 1026, 2048});
    }
}

void text_seeds(const std::vector<std::string> &inputs) {
    for (const std::string &input : inputs) put(input);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s dbf|ntx|filter|toolkit|connstr FOLDER\n", argv[0]);
        return 1;
    }
    Out = std::filesystem::absolute(argv[2]).string();
    const std::string harness = argv[1];
    fuzz::start("seeds");
    if (harness == "dbf") {
        dbf_seeds();
    } else if (harness == "ntx") {
        ntx_seeds();
    } else if (harness == "filter") {
        using namespace std::string_literals;
        text_seeds({";AMT<.5", ";AMT>10&NAME=Ivanov;RECNO>=2", ",PRICE<=12.5,DAT!=20070305",
                    ";NAME{ov&AMT!=0", ";*TEST;RECNO=3", "|AMT>-8|PRICE>-0.01&PRICE<1e5",
                    ";AMT=\0  -5Smith   19990101  12.50"s, ";RECNO<2&AMT=0\0*"s});
    } else if (harness == "toolkit") {
        using namespace std::string_literals;
        text_seeds({"\x00"s "10|9", "\x00"s "  -12.30|+2", "\x03"s "99.99|-0.01", "\x06"s "1.05|1.5",
                    "\x01"s "123.4|.56", "\x04"s "95.5|07.7", "\x02"s "080517|1700000000",
                    "\x05"s "80517|0", "\x08"s "20070305|-100000", "\x0b"s "101|253402300799",
                    "\x00"s "1.2.3|..7", "\x00"s "1e5|12 34"});
    } else if (harness == "connstr") {
        text_seeds({"Provider=MSDAORA.1;Password=tiger;User ID=scott;Data Source=veskar.db;Persist Security Info=True",
                    "Password=\"a;b\";User ID='it''s'", "A==B=1; C = \" x \" ;", "Data Source={x};", ";;", "=x",
                    "Password='\"';Password=1"});
    } else {
        std::fprintf(stderr, "no harness %s\n", harness.c_str());
        return 1;
    }
    std::printf("%d seeds\n", Written);
    return 0;
}
