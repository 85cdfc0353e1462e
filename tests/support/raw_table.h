// An independent reading of a table file's raw bytes, for the suites that
// compare what a load stored with what the file holds: the header, the
// descriptors (dBASE III to Visual FoxPro, and dBASE 7's), the live records'
// field bytes and the memos they point at. Written from the file formats
// alone, sharing no code with the table library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RawField {
    std::string name;
    char type = 0;
    int length = 0;
    int decimals = 0;
    unsigned char flags = 0;  // Visual FoxPro's byte 18
};

struct RawTable {
    unsigned char version = 0;
    std::vector<RawField> fields;
    // Per live record (not marked deleted), in file order: each field's bytes.
    std::vector<std::vector<std::string>> records;
    std::string memo;  // the memo file's bytes; empty without one
};

// Reads the table file at `path` (and its .dbt or .fpt beside it); nothing
// when its header does not describe its records.
std::optional<RawTable> read_raw_table(const std::string &path);

// The memo a memo field's bytes point at; nothing for no memo.
std::optional<std::string> raw_memo(const RawTable &table, const std::string &pointer);

}  // namespace testsupport
