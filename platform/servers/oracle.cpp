// Oracle's profile: the server the statements are written for, and the one an unknown ODBC server is written to as.
#include "platform/servers/servers.h"

namespace ado::servers {

namespace {

// Oracle Database SQL Language Reference, "Oracle SQL Reserved Words".
const std::vector<std::string_view> kReservedWords = {
        "ACCESS", "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT", "BETWEEN", "BY", "CHAR", "CHECK",
        "CLUSTER", "COLUMN", "COLUMN_VALUE", "COMMENT", "COMPRESS", "CONNECT", "CREATE", "CURRENT", "DATE",
        "DECIMAL", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXCLUSIVE", "EXISTS", "FILE",
        "FLOAT", "FOR", "FROM", "GRANT", "GROUP", "HAVING", "IDENTIFIED", "IMMEDIATE", "IN", "INCREMENT",
        "INDEX", "INITIAL", "INSERT", "INTEGER", "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG",
        "MAXEXTENTS", "MINUS", "MLSLABEL", "MODE", "MODIFY", "NESTED_TABLE_ID", "NOAUDIT", "NOCOMPRESS", "NOT",
        "NOWAIT", "NULL", "NUMBER", "OF", "OFFLINE", "ON", "ONLINE", "OPTION", "OR", "ORDER", "PCTFREE",
        "PRIOR", "PRIVILEGES", "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE", "ROW", "ROWID", "ROWNUM", "ROWS",
        "SELECT", "SESSION", "SET", "SHARE", "SIZE", "SMALLINT", "START", "SUCCESSFUL", "SYNONYM", "SYSDATE",
        "TABLE", "THEN", "TO", "TRIGGER", "UID", "UNION", "UNIQUE", "UPDATE", "USER", "VALIDATE", "VALUES",
        "VARCHAR", "VARCHAR2", "VIEW", "WHENEVER", "WHERE", "WITH"};

}  // namespace

std::string tab_existence_query(std::string_view upper_name) {
    return "SELECT TNAME FROM TAB WHERE TNAME='" + std::string(upper_name) + "'";
}

const ServerProfile &oracle() {
    static const ServerProfile profile = [] {
        ServerProfile p;
        p.kind = DialectKind::Oracle;
        p.name = "oracle";
        p.dbms_names = {"ORACLE"};
        // Oracle's own list only, without the driver's: it is what Oracle refuses.
        p.reserved_words = &kReservedWords;
        p.unquoted_case = NameCase::Upper;
        p.quotes_hash = false;  // "#" is a name character
        p.max_identifier_length = 30;  // 128 from Oracle 12.2; 30 holds on every release
        p.max_varchar = 4000;          // VARCHAR2's limit in bytes
        p.max_literal_bytes = 4000;    // a text literal's
        // HEXTORAW gives a RAW, which SQL holds up to 2000 bytes (4000 hex digits, one text literal).
        p.max_binary_literal_bytes = 2000;
        p.existence_query = tab_existence_query;
        p.drop_if_exists = false;  // Oracle before 23 has no IF EXISTS
        // An "&" in a value would make sqlplus prompt.
        p.script.prologue = {"SET DEFINE OFF"};
        p.script.commit_at_end = true;
        p.script.line_limit = 2499;  // sqlplus's longest line
        p.script.character_function = "CHR";
        p.indexes.prefix_function = "SUBSTR";
        p.indexes.upper_function = "UPPER";
        p.indexes.create_if_not_exists = false;
        p.native.boolean = " NUMBER(1)";
        p.native.boolean_check = true;
        p.native.integer.clear();
        p.native.bigint.clear();
        p.native.script_session = {"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'",
                                   "ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'YYYY-MM-DD HH24:MI:SS'"};
        return p;
    }();
    return profile;
}

}  // namespace ado::servers
