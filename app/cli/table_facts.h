// What veskar-cli tells about a table file apart from loading it: header
// bytes, the code page its header names, and why the load refuses its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct HeaderFacts {
    unsigned char version = 0;
    unsigned char code_page = 0;  // byte 29
    std::int64_t stated_count = 0;  // bytes 4-7
    int header_length = 0;
    int record_length = 0;
    std::int64_t size = 0;
};

// The first 32 bytes of the file; nothing when it cannot be read or is shorter.
std::optional<HeaderFacts> read_header_facts(const std::string &path);

// The code page a header's code-page byte names ("cp866", "cp1251", ...);
// nothing for 0 (no mark) and for bytes not known here.
std::optional<std::string> code_page_name(unsigned char byte);

// The warning for a header that names a code page other than cp866; empty otherwise.
std::string code_page_warning(const std::string &file, const HeaderFacts &facts);

struct FieldFacts {
    std::string name;
    std::string type;
    std::string length;
    std::string decimals;
    bool system = false;  // the writer's own field (Dbf_is_system_field), which --all-types leaves out
};

// The fields of the file as the table library reads its descriptors (the
// names trimmed, as the load takes them), without judging them; nothing when
// the file cannot be read that far.
std::optional<std::vector<FieldFacts>> read_fields(const std::string &path);

// The file a bare table name opens in the current folder: NAME.dbf, or the
// entry that differs from it only in letter case.
std::string table_file(const std::string &name);

// Which field a refusal of the load is about, for the box texts of a bad
// field name, a type that is not loaded and a missing description: for
// example "KADR.dbf: field ACTIVE has type L; loadable types are C, N and D".
// Empty for other texts.
std::string refusal_detail(const std::string &file, const std::string &box_text,
                           const std::optional<std::vector<FieldFacts>> &fields);

}  // namespace app
