// Indexes over real tables: cp866 keys, numeric keys and many deleted records, in the order of the bytes.
#include <cstring>

#include "ntx_fixture.h"

namespace ntxtest {
namespace {

using RealWorld = NtxTest;

// Checks the engine's walk and its index file against answers worked out here from the raw table
// bytes, without help from the engine's own field reading. Table cuts the records into fields by
// the header alone. The test joins field values into keys, sorts them, and holds the result first
// against a step-by-step walk and then, once the table is closed, against the tree in the file.
struct Table {
    std::string bytes;
    int header_length, record_length;
    int32_t count;
    std::map<std::string, std::pair<int, int>> fields;  // name: offset, length
    std::map<std::string, char> types;

    explicit Table(const std::string &path) : bytes(testsupport::read_file(path)) {
        header_length = get16(bytes, 8);
        record_length = get16(bytes, 10);
        // The 1 taken off is the end mark behind the last record. A header of 97 bytes, records of
        // 10 and a file of 128 give (128 - 97 - 1) / 10 = 3 records.
        count = static_cast<int32_t>((bytes.size() - header_length - 1) / record_length);
        // Byte 0 of a record is the deletion mark, so the first field starts at 1.
        int offset = 1;
        // The table's own 32 bytes come first, then 32 for each field: a header of 97 bytes gives
        // 97 / 32 - 1 = 2 fields.
        for (int i = 0; i < header_length / 32 - 1; ++i) {
            const std::size_t at = 32 + 32 * static_cast<std::size_t>(i);
            const std::string name(bytes.c_str() + at);
            const char type = bytes[at + 11];
            // A character field takes the next byte, which holds the decimals of a number, as the
            // high half of its length: 44 and 1 make 300.
            const int length = type == 'C' ? static_cast<unsigned char>(bytes[at + 16]) |
                                                 static_cast<unsigned char>(bytes[at + 17]) << 8
                                           : static_cast<unsigned char>(bytes[at + 16]);
            fields[name] = {offset, length};
            types[name] = type;
            offset += length;
        }
    }

    std::string value(int32_t recno, const std::string &name) const {
        const auto [offset, length] = fields.at(name);
        std::string text = bytes.substr(header_length + static_cast<std::size_t>(recno - 1) * record_length + offset,
                                        static_cast<std::size_t>(length));
        if (types.at(name) == 'N') {  // right-justified, every blank a zero
            // In a field of four, "  3 " is cut to "  3", becomes "003" and is filled up to
            // "0003". In an all-blank field the search gives npos, npos + 1 wraps to 0, and the
            // key is zeros only.
            std::string cut = text.substr(0, text.find_last_not_of(' ') + 1);
            for (char &c : cut) c = c == ' ' ? '0' : c;
            text = std::string(text.size() - cut.size(), '0') + cut;
        }
        return text;
    }
    bool deleted(int32_t recno) const {
        return bytes[header_length + static_cast<std::size_t>(recno - 1) * record_length] == '*';
    }
};

TEST_F(RealWorld, WalksFollowTheKeyBytesOfRealTables) {
    const std::filesystem::path shared = VESKAR_REALWORLD_DIR;
    if (!std::filesystem::exists(shared)) GTEST_SKIP() << "no real-world tables";
    struct Case {
        const char *table;
        std::vector<std::string> items;
    };
    for (const Case &c : std::vector<Case>{{"kladr_socrbase", {"SOCRNAME", "LEVEL"}},
                                           {"cbr_banks_2019", {"REGN"}},
                                           {"ua_payroll_errors", {"TN", "KOD_SETUP1"}}}) {
        SCOPED_TRACE(c.table);
        std::filesystem::copy_file(shared / (std::string(c.table) + ".dbf"), "R.dbf",
                                   std::filesystem::copy_options::overwrite_existing);
        const Table table("R.dbf");
        std::vector<std::string> keys;
        for (int32_t r = 1; r <= table.count; ++r) {
            std::string key;
            for (const std::string &item : c.items) key += table.value(r, item);
            keys.push_back(key);
        }
        std::vector<int> expected;
        // Deleted records keep their keys in the tree, as the comparison after closing shows; only
        // the walk passes over them.
        for (const Item &item : sorted_items(keys)) {
            if (!table.deleted(item.recno)) expected.push_back(item.recno);
        }
        std::string expression = c.items[0];
        for (std::size_t k = 1; k < c.items.size(); ++k) expression += "+" + c.items[k];
        Dbfuse("R", "RIDX", expression.c_str(), 0);
        std::vector<int> seen;
        for (Ntxtop(); !Dbfeof(); Ntxskip(1)) seen.push_back(Dbfrecno());
        EXPECT_EQ(seen, expected);
        Dbf_close(nullptr);
        EXPECT_EQ(Tree("RIDX.ntx").sequence, sorted_items(keys));
        // The next table uses the same index name and has to start without this file.
        std::filesystem::remove("RIDX.ntx");
    }
}

}  // namespace
}  // namespace ntxtest
