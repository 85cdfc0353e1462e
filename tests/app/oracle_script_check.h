// What Oracle and sqlplus would refuse in a script of the loader's statements, checked against their documented limits.
#pragma once

#include <string>
#include <vector>

namespace apptest {

// The complaints (empty: none) about a UTF-8 script as `--sql --dialect oracle`
// writes it, by Oracle's documented rules, as no Oracle server runs here:
//   sqlplus: "SET DEFINE OFF" first, "COMMIT;" last, no line longer than 2499
//     bytes, no empty line and no line that is only "/" or "." inside a statement;
//   statements: DROP TABLE, CREATE TABLE of VARCHAR(1..4000), NUMBER(1..38[,-84..127]),
//     CHAR(1) and CLOB columns, INSERT of NULL, numbers, and concatenations of
//     text literals, CHR(n) and TO_CLOB(...), COMMIT;
//   names: unquoted ones plain identifiers of at most 30 bytes that are not
//     reserved words (the SQL reference's list), quoted ones upper case;
//   literals: at most 4000 bytes (ORA-01704), no line break inside one, and
//     no concatenation outside TO_CLOB longer than 4000 bytes (ORA-01489).
// Lengths count one byte per character, as in the cp1251 database the
// statements are written for.
std::vector<std::string> oracle_script_refusals(const std::string &script);

}  // namespace apptest
