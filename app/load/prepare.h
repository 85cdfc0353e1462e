// Table preparation: the existence query, the field description of a DBF file, the create statement.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/load/load_options.h"
#include "app/load/refusal.h"
#include "app/load/table_structure.h"
#include "platform/ado.h"

namespace app {

// Close, clear, add the statement as the one line, execute, close.
void Run_statement(ado::TADOQuery &query, const std::string &statement);

// 1 when the database has a table of that name (compared upper-cased), else 0;
// asked through the connection's dialect (Oracle's TAB, or the catalog).
int Ora_exist(const std::string &name, ado::TADOQuery &query);

// The field description of the file: "NAME,,C,20;SUMMA,,N,12,2;" and so on;
// nothing when the file does not exist or has no field descriptors. The
// fields are read as the table engine reads them (Dbftrystruct); a read-only
// file is opened for reading. The fatal face of field_description: a file that
// cannot be opened or read, that ends inside its header or its descriptors,
// or whose header is longer than 32767 bytes ends the program through SYSERR
// (SYSERR_OPEN_FAILED for the open, else SYSERR_BAD_TABLE); a field name that
// is not a plain identifier, or that repeats an earlier one ignoring letter
// case, through SYSERR_BAD_DESCRIPTION "Ora_creat - Ошибка в описании полей!",
// before any description is made. With `renaming` (veskar-cli
// --rename-fields) such names become loadable column names instead
// (loadable_names), and `renaming->renamed` lists them.
struct FieldRenaming {
    std::size_t max_length = 0;  // the server's longest name; 0: no limit
    std::vector<std::pair<std::string, std::string>> renamed;  // (field as the file holds it, column)
    // The code page the names are read in for their transliteration (--encoding); empty: cp866.
    std::string code_page;
};
std::optional<std::string> Dbfstruct(const std::string &file_name, FieldRenaming *renaming = nullptr);
// Its trying face on a structure already read: the description (nothing
// without fields) or the refusal (RefusalKind::Table before the descriptors,
// BadFieldName for the first field whose name is not a plain identifier or
// repeats an earlier one). With FieldTypes::All the writer's system fields
// (Dbf_is_system_field) are left out: they are no columns.
// A column name in `unnamable` (upper-cased: no form of it names a column on
// the server) is refused as BadFieldName too, or renamed with `renaming`.
// `widened`, when given, holds per field (in field order) the length its item
// takes instead of the descriptor's, or 0 (the pass over the values, value_pass.h).
std::optional<Refusal> field_description(const TableStructure &table, std::optional<std::string> &description,
                                         FieldRenaming *renaming = nullptr,
                                         FieldTypes types = FieldTypes::CharacterNumericDate,
                                         const std::set<std::string> &unnamable = {},
                                         const std::vector<int> &widened = {});

// The create statement for the description, the columns by the field-type
// table (field_types.h) as `dialect` spells them; a missing or malformed
// description, a bad column name or an unsupported type ends the program
// through SYSERR (with FieldTypes::All the text names the field and its
// type). Sends nothing.
std::string Ora_creat_statement(const std::string &name, const std::optional<std::string> &description,
                                FieldTypes types = FieldTypes::CharacterNumericDate,
                                const ado::Dialect &dialect = ado::Dialect());
// Its trying face: the statement in `statement`, or the refusal (NoFields,
// BadFieldName, BadFieldType with the item it concerns). With `native`
// (--native-types) the columns are the server's own types (native_types.h).
std::optional<Refusal> try_create_statement(const std::string &name, const std::optional<std::string> &description,
                                            FieldTypes types, std::string &statement,
                                            const ado::Dialect &dialect = ado::Dialect(), bool native = false);

struct CreateStatement {
    std::string statement;
    std::string staging_statement;  // the same definition under the staging name (staging.h)
    std::vector<std::string> columns;
};

// Everything that can refuse the file without asking the database, in the
// order the preparation and the opening of the table would refuse it: the
// header and descriptors, the field names, the create statement into
// `target`, then the rest of what Dbfuse checks. Nothing, with `create`
// filled, when the file passes. The statement is written for `dialect`; with
// `renaming` the fields no server takes get loadable names; with `widened`
// (as field_description takes it) numeric columns hold every value of the file.
std::optional<Refusal> check_create(const TableStructure &table, const std::string &target, FieldTypes types,
                                    CreateStatement &create, const ado::Dialect &dialect = ado::Dialect(),
                                    FieldRenaming *renaming = nullptr, const std::vector<int> &widened = {},
                                    bool native = false);

// Builds the create statement and runs it on the query.
void Ora_creat(const std::string &name, const std::optional<std::string> &description,
               ado::TADOQuery &query);

}  // namespace app
