// What veskar-cli tells about a table file apart from loading it: header
// bytes, the code page its header names, and why the load refuses its fields.
// The file is read by the table library (TableStructure), never here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/inputs.h"
#include "app/load/load_options.h"
#include "app/load/refusal.h"
#include "app/load/table_structure.h"

namespace app {

struct HeaderFacts {
    unsigned char version = 0;
    unsigned char code_page = 0;  // byte 29
    std::int64_t stated_count = 0;  // bytes 4-7
    int header_length = 0;
    int record_length = 0;
    std::int64_t size = 0;
    std::string language_driver;  // a dBASE 7 table's (DB866RU0, ...); empty for the others
};

// The facts of the file's header; nothing when the library could not read it.
std::optional<HeaderFacts> header_facts(const TableStructure &table);
// The same for the file at `path`, read for this alone.
std::optional<HeaderFacts> read_header_facts(const std::string &path);

// A byte as the messages show it: "0xC9".
std::string hex_byte(unsigned char byte);

// The code page a header's code-page byte names ("cp866", "cp1251", ...);
// nothing for 0 (no mark) and for bytes not known here.
std::optional<std::string> code_page_name(unsigned char byte);

// The code page a dBASE 7 language driver's name stands for: DB866RU0 cp866,
// DB437US0 cp437 (DB and a DOS code page's number), DBWINUS0 and the other
// DBWIN names cp1252; nothing for any other name.
std::optional<std::string> driver_code_page(const std::string &driver);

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
// the file could not be read that far.
std::optional<std::vector<FieldFacts>> field_facts(const TableStructure &table);
// The same for the file at `path`, read for this alone.
std::optional<std::vector<FieldFacts>> read_fields(const std::string &path);

// The file a bare table name opens in the current folder: NAME.dbf, or the
// entry that differs from it only in letter case.
std::string table_file(const std::string &name);

// Reads the input's table as the load names it, NAME.dbf in the input's
// folder, so that the library's texts are the load's; a name the library
// would cut at a "." (which the load refuses before it reads anything) is
// read from the file the input names.
void read_input_structure(const CliInput &input, std::optional<TableStructure> &table);

// Which field a refusal of the load is about, for a bad field name, a type
// that is not loaded (unless the box names it itself, as with --all-types)
// and a missing description: for example "KADR.dbf: field ACTIVE has type L;
// loadable types are C, N and D". Empty for other refusals.
// Field names are shown read in `code_page` (shown_name).
std::string refusal_detail(const std::string &file, const Refusal &refusal, FieldTypes types,
                           const std::string &code_page = "");

}  // namespace app
