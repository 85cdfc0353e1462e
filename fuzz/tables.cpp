// The tables the index and filter harnesses open, written with the tests' fixture writer.
#include "fuzz/tables.h"

#include <vector>

#include "tests/support/dbf_writer.h"

namespace fuzz {

using testsupport::DbfField;
using testsupport::DbfRecord;

std::string index_table() {
    const std::vector<DbfField> fields = {{"NAME", 'C', 10, 0}, {"NUM", 'N', 6, 1}, {"DAT", 'D', 8, 0}};
    const char *names[] = {"ALPHA", "beta", "Gamma", "delta", "", "ALPHA", "omega", "zeta"};
    std::vector<DbfRecord> records;
    for (int i = 0; i < 40; ++i) {
        DbfRecord record;
        record.values = {names[i % 8], std::to_string((i * 37) % 500 - 100) + ".5",
                         i % 5 == 0 ? "" : "2007" + std::to_string(10 + i % 3) + std::to_string(10 + i % 19)};
        record.deleted = i % 9 == 4;
        records.push_back(record);
    }
    return testsupport::build_dbf(fields, records, testsupport::dated_options());
}

std::string index_table_stamp() {
    const std::string table = index_table();
    return table.substr(1, 3) + table.substr(12, 3);
}

std::string filter_table(const std::string &first_record) {
    const std::vector<DbfField> fields = {
        {"AMT", 'N', 5, 0}, {"NAME", 'C', 8, 0}, {"DAT", 'D', 8, 0}, {"PRICE", 'N', 7, 2}};
    const std::vector<DbfRecord> records = {
        {{"0", "", "", ""}, false},
        {{"12", "Ivanov", "20070305", "12.50"}, false},
        {{"-7", "petrov", "", "-0.01"}, true},
        {{"99999", "SIDOROV", "19991231", "9999.99"}, false},
    };
    std::string table = testsupport::build_dbf(fields, records);
    const std::size_t header_length = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    const std::size_t record_length = 1 + 5 + 8 + 8 + 7;
    std::string record = first_record.substr(0, record_length);
    record.resize(record_length, '\0');
    table.replace(header_length, record_length, record);
    return table;
}

}  // namespace fuzz
