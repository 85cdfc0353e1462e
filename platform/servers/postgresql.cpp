// PostgreSQL's profile.
#include "platform/servers/servers.h"

namespace ado::servers {

namespace {

// PostgreSQL's key words that cannot name a column without quotes: those its
// key-word table marks reserved, and those it reserves for functions and types.
const std::vector<std::string_view> kReservedWords = {
        "ALL", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC", "AUTHORIZATION",
        "BINARY", "BOTH", "CASE", "CAST", "CHECK", "COLLATE", "COLLATION", "COLUMN", "CONCURRENTLY",
        "CONSTRAINT", "CREATE", "CROSS", "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA",
        "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "DEFAULT", "DEFERRABLE", "DESC", "DISTINCT", "DO",
        "ELSE", "END", "EXCEPT", "FALSE", "FETCH", "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "GRANT", "GROUP",
        "HAVING", "ILIKE", "IN", "INITIALLY", "INNER", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "LATERAL",
        "LEADING", "LEFT", "LIKE", "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "NATURAL", "NOT", "NOTNULL", "NULL",
        "OFFSET", "ON", "ONLY", "OR", "ORDER", "OUTER", "OVERLAPS", "PLACING", "PRIMARY", "REFERENCES",
        "RETURNING", "RIGHT", "SELECT", "SESSION_USER", "SIMILAR", "SOME", "SYMMETRIC", "SYSTEM_USER", "TABLE",
        "TABLESAMPLE", "THEN", "TO", "TRAILING", "TRUE", "UNION", "UNIQUE", "USER", "USING", "VARIADIC",
        "VERBOSE", "WHEN", "WHERE", "WINDOW", "WITH"};

// Its system columns, which no column can be named, quoted or not.
const std::vector<std::string_view> kSystemColumns = {"TABLEOID", "XMIN", "CMIN", "XMAX", "CMAX", "CTID"};

// A table of that name in the session's own schema, which comes first in the search path.
std::string drop_temporary(std::string_view written_name) { return "DROP TABLE pg_temp." + std::string(written_name); }

// PostgreSQL has no TAB: its catalog, in the current schema.
std::string catalog_query(std::string_view upper_name) {
    return "SELECT table_name FROM information_schema.tables WHERE table_schema=current_schema()"
           " AND upper(table_name)='" + std::string(upper_name) + "'";
}

std::string set_standard_strings(std::string_view) { return "SET standard_conforming_strings = on"; }

bool is_on(std::string_view value) { return value == "on"; }

}  // namespace

const ServerProfile &postgresql() {
    static const ServerProfile profile = [] {
        ServerProfile p;
        p.kind = DialectKind::PostgreSQL;
        p.name = "postgresql";
        p.dbms_names = {"POSTGRES"};
        p.reserved_words = &kReservedWords;
        p.takes_driver_keywords = true;
        // Reserved (R), and reserved but for function and type names (T): neither names a table or column.
        p.server_word_queries = {"SELECT upper(word) FROM pg_get_keywords() WHERE catcode IN ('R','T')"};
        p.unnamable_columns = &kSystemColumns;
        p.unnamable_column_query = "SELECT upper(attname) FROM pg_attribute WHERE attrelid = 'pg_class'::regclass AND attnum < 0";
        p.unquoted_case = NameCase::Lower;
        p.max_identifier_length = 63;
        p.number_type = "NUMERIC";
        p.long_text_type = " TEXT";
        p.double_type = " DOUBLE PRECISION";
        p.binary_type = " BYTEA";
        // Read alike whatever standard_conforming_strings says, unlike '\\x...'.
        p.binary_literal_open = "decode('";
        p.binary_literal_close = "','hex')";
        p.existence_query = catalog_query;
        p.temporary_create = "CREATE TEMPORARY TABLE ";
        p.temporary_drop = drop_temporary;
        // Off, a backslash in a literal escapes the quote after it: a value could end its literal.
        p.session_settings = {{"", set_standard_strings, "SHOW standard_conforming_strings", is_on,
                               "standard_conforming_strings = on", "SET standard_conforming_strings = on;"}};
        p.aborts_transaction_on_error = true;
        // psqlODBC runs a parameter array as one statement per row, each parsed and planned.
        p.batch.row_lists = true;
        p.batch.column_arrays = true;
        p.batch.bulk_copy = true;
        p.script.prologue = {"SET client_encoding='UTF8';"};
        p.script.begin_rows = "BEGIN";
        p.script.character_function = "chr";
        p.indexes.upper_function = "upper";
        return p;
    }();
    return profile;
}

}  // namespace ado::servers
