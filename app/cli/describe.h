// The --describe option of veskar-cli: what a load would make of a file, without a connection.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/inputs.h"
#include "app/load/load_options.h"

namespace app {

// Prints the file's path, its version and code-page bytes, the record counts
// from the header and from the file size, the deleted records, the fields
// and the create statement a load into `target` (UTF-8; empty: the table
// name) would send, or the reason a load would refuse the file. Returns the
// exit status a load would give for it: 0, 1 for a refused input, 3 for a
// refusal of the table library. The structure is read by the library's trying
// reader; only --all-types' reading of the values, which ends the program
// when it refuses, runs in a child process.
// With FieldTypes::All the statement and the checks are those of --all-types;
// the statement is written for `dialect`; with `rename_fields` the fields a
// load renames are listed with their columns' names.
struct DescribeOptions {
    FieldTypes types = FieldTypes::CharacterNumericDate;
    ado::DialectKind dialect = ado::DialectKind::Oracle;
    bool rename_fields = false;
    BadValues bad_values = BadValues::Refuse;  // --bad-values
    bool native_types = false;                 // --native-types: the statement in the server's own types
    std::string code_page;  // the code page the field names are read in (--encoding); empty: cp866
    bool indexes = false;                      // --indexes: the indexes the load would make of the folder's files
    std::vector<std::string> index_files;      // --index FILE.ntx, as absolute paths
};
int describe_table(const CliInput &input, const std::string &target, std::FILE *out,
                   const DescribeOptions &options = {});

}  // namespace app
