// Table preparation: the existence query, the field description of a DBF file, the create statement.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/load/load_options.h"
#include "platform/ado.h"

namespace app {

// Close, clear, add the statement as the one line, execute, close.
void Run_statement(ado::TADOQuery &query, const std::string &statement);

// 1 when the database has a table of that name (compared upper-cased), else 0;
// asked through the connection's dialect (Oracle's TAB, or the catalog).
int Ora_exist(const std::string &name, ado::TADOQuery &query);

// The field description of the file: "NAME,,C,20;SUMMA,,N,12,2;" and so on;
// nothing when the file does not exist or has no field descriptors. The
// fields are read as the table engine reads them (Dbf_read_descriptors,
// Dbf_descriptor_read); a read-only file is opened for reading. A file that
// cannot be opened or read, that ends inside its header or its descriptors,
// or whose header is longer than 32767 bytes ends the program through SYSERR
// (SYSERR_OPEN_FAILED for the open, else SYSERR_BAD_TABLE); a field name that
// is not a plain identifier, or that repeats an earlier one ignoring letter
// case, through SYSERR_BAD_DESCRIPTION "Ora_creat - Ошибка в описании полей!",
// before any description is made. With `renaming` (veskar-cli
// --rename-fields) such names become loadable column names instead
// (loadable_names), and `renaming->renamed` lists them. With FieldTypes::All
// the writer's system fields (Dbf_is_system_field) are left out: they are no
// columns.
struct FieldRenaming {
    std::size_t max_length = 0;  // the server's longest name; 0: no limit
    std::vector<std::pair<std::string, std::string>> renamed;  // (field, column)
};
std::optional<std::string> Dbfstruct(const std::string &file_name, FieldRenaming *renaming = nullptr,
                                     FieldTypes types = FieldTypes::Specified);

// The create statement for the description, written for `dialect`; a
// missing or malformed description, a bad column name or an unsupported type
// ends the program through SYSERR (with FieldTypes::All the text names the
// field and its type). Sends nothing.
std::string Ora_creat_statement(const std::string &name, const std::optional<std::string> &description,
                                FieldTypes types = FieldTypes::Specified,
                                const ado::Dialect &dialect = ado::Dialect());

// Builds the create statement and runs it on the query.
void Ora_creat(const std::string &name, const std::optional<std::string> &description,
               ado::TADOQuery &query);

}  // namespace app
