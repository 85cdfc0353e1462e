// The profile of MariaDB and MySQL.
#include "platform/servers/servers.h"

#include "platform/servers/mariadb_sql_mode.h"

namespace ado::servers {

namespace {

// Beyond its reserved words, the words MariaDB 10.11 refuses as a table or column name
// without quotes, in its Oracle mode (where function names are reserved as
// well) or without it, found by trying each word of its
// information_schema.KEYWORDS and SQL_FUNCTIONS: a script has no server to ask.
const std::vector<std::string_view> kRefusedNames = {
    "BIT_AND", "BIT_OR", "BIT_XOR", "BODY", "CAST", "COUNT", "CUME_DIST", "CURDATE", "CURTIME", "DATE_ADD",
    "DATE_SUB", "DENSE_RANK", "ELSIF", "EXTRACT", "FIRST_VALUE", "GOTO", "GROUP_CONCAT", "JSON_ARRAYAGG",
    "JSON_OBJECTAGG", "LAG", "LEAD", "MASTER_DEMOTE_TO_REPLICA", "MASTER_DEMOTE_TO_SLAVE", "MAX", "MEDIAN",
    "MID", "MIN", "MINUS", "NOW", "NTH_VALUE", "NTILE", "OTHERS", "PACKAGE", "PERCENTILE_CONT",
    "PERCENTILE_DISC", "PERCENT_RANK", "PORTION", "RAISE", "RANK", "ROWNUM", "ROWTYPE", "STD", "STDDEV",
    "STDDEV_POP", "STDDEV_SAMP", "SUBSTR", "SUBSTRING", "SUM", "SYSDATE", "TRIM", "VALUE", "VARIANCE",
    "VAR_POP", "VAR_SAMP",
};

// MariaDB's reserved words (its "Reserved Words" page), which the server
// refuses as names without quotes in every SQL mode.
// and the names above.
const std::vector<std::string_view> kReservedWords = [] {
    std::vector<std::string_view> words = {
        "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE", "BETWEEN",
        "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE", "CHAR", "CHARACTER",
        "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE", "CONVERT", "CREATE", "CROSS",
        "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR",
        "DATABASE", "DATABASES", "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL",
        "DECLARE", "DEFAULT", "DELAYED", "DELETE", "DELETE_DOMAIN_ID", "DESC", "DESCRIBE", "DETERMINISTIC",
        "DISTINCT", "DISTINCTROW", "DIV", "DO_DOMAIN_IDS", "DOUBLE", "DROP", "DUAL", "EACH", "ELSE", "ELSEIF",
        "ENCLOSED", "ESCAPED", "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FLOAT", "FLOAT4",
        "FLOAT8", "FOR", "FORCE", "FOREIGN", "FROM", "FULLTEXT", "GENERAL", "GRANT", "GROUP", "HAVING",
        "HIGH_PRIORITY", "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS",
        "IGNORE_SERVER_IDS", "IN", "INDEX", "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1",
        "INT2", "INT3", "INT4", "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ITERATE", "JOIN",
        "KEY", "KEYS", "KILL", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LINEAR", "LINES", "LOAD",
        "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT", "LOOP", "LOW_PRIORITY",
        "MASTER_HEARTBEAT_PERIOD", "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH", "MAXVALUE", "MEDIUMBLOB",
        "MEDIUMINT", "MEDIUMTEXT", "MIDDLEINT", "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD", "MODIFIES",
        "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NULL", "NUMERIC", "OFFSET", "ON", "OPTIMIZE", "OPTION",
        "OPTIONALLY", "OR", "ORDER", "OUT", "OUTER", "OUTFILE", "OVER", "PAGE_CHECKSUM", "PARSE_VCOL_EXPR",
        "PARTITION", "POSITION", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE", "RANGE", "READ", "READS",
        "READ_WRITE", "REAL", "RECURSIVE", "REF_SYSTEM_ID", "REFERENCES", "REGEXP", "RELEASE", "RENAME",
        "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESTRICT", "RETURN", "RETURNING", "REVOKE", "RIGHT",
        "RLIKE", "ROW_NUMBER", "ROWS", "SCHEMA", "SCHEMAS", "SECOND_MICROSECOND", "SELECT", "SENSITIVE",
        "SEPARATOR", "SET", "SHOW", "SIGNAL", "SLOW", "SMALLINT", "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION",
        "SQLSTATE", "SQLWARNING", "SQL_BIG_RESULT", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL",
        "STARTING", "STATS_AUTO_RECALC", "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STRAIGHT_JOIN", "TABLE",
        "TERMINATED", "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRUE", "UNDO",
        "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING", "UTC_DATE", "UTC_TIME",
        "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING", "WHEN", "WHERE", "WHILE",
        "WINDOW", "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL"};
    words.insert(words.end(), kRefusedNames.begin(), kRefusedNames.end());
    return words;
}();

std::string set_sql_mode(std::string_view current) {
    return "SET SESSION sql_mode = '" + session_modes::with_required_sql_modes(current) + "'";
}

bool has_sql_modes(std::string_view sql_mode) { return session_modes::missing_sql_modes(sql_mode).empty(); }

// A lock name holds at most 64 characters: the database and table go in as a digest.
std::string lock_name(std::string_view upper_name) {
    return "CONCAT('veskar load ', MD5(CONCAT(COALESCE(DATABASE(), ''), '.', '" + std::string(upper_name) + "')))";
}

std::string take_lock(std::string_view upper_name) {
    return "SELECT 1 FROM DUAL WHERE GET_LOCK(" + lock_name(upper_name) + ", 0) = 1";
}

std::string release_lock(std::string_view upper_name) { return "SELECT RELEASE_LOCK(" + lock_name(upper_name) + ")"; }

std::string drop_temporary(std::string_view written_name) { return "DROP TEMPORARY TABLE " + std::string(written_name); }

}  // namespace

const ServerProfile &mariadb() {
    static const ServerProfile profile = [] {
        ServerProfile p;
        p.kind = DialectKind::MariaDB;
        p.name = "mariadb";
        p.dbms_names = {"MARIADB", "MYSQL"};
        p.reserved_words = &kReservedWords;
        p.takes_driver_keywords = true;
        p.server_word_queries = {"SELECT WORD FROM information_schema.KEYWORDS",
                                 "SELECT FUNCTION FROM information_schema.SQL_FUNCTIONS"};
        p.quote = '`';
        p.max_identifier_length = 64;
        // utf8mb4 takes up to 4 bytes a character and a row at most 65 535 bytes.
        p.max_varchar = 16383;
        p.double_type = " DOUBLE";
        p.existence_query = tab_existence_query;
        p.temporary_create = "CREATE TEMPORARY TABLE ";
        p.temporary_drop = drop_temporary;
        // A script's session has no mode to add to: Oracle mode (|| joins the
        // pieces of a long literal, CHR writes a line break) and the required ones.
        p.session_settings = {{"SELECT @@SESSION.sql_mode", set_sql_mode, "SELECT @@SESSION.sql_mode", has_sql_modes,
                               "the sql_mode " + session_modes::required_sql_modes_text(),
                               "SET SESSION sql_mode='ORACLE,STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES';"}};
        p.swap = TableSwap::RenameTogether;
        p.lock = LoadLock::ServerNamedLock;
        p.named_lock = {take_lock, release_lock};
        // A Galera node (wsrep_on) reads causally with wsrep_sync_wait 3: reads, updates and
        // deletes; the inserts of a load do not wait.
        p.causal_reads = {"SELECT @@GLOBAL.wsrep_on", "SET SESSION wsrep_sync_wait = 3"};
        // MariaDB's own driver (libmaodbc) converts each wide value through an iconv of its own.
        p.batch.utf8_text_drivers = {"MAODBC"};
        p.batch.client_character_set_query = "SELECT @@SESSION.character_set_client";
        p.script.prologue = {"SET NAMES utf8mb4;"};
        p.script.begin_rows = "START TRANSACTION";
        p.script.character_function = "CHR";
        p.indexes.names_per_table = true;
        p.indexes.prefix_function.clear();
        p.indexes.renames_index = false;
        // TIMESTAMP is 1970 to 2038 and changes with the session's time zone.
        p.native.timestamp = " DATETIME";
        return p;
    }();
    return profile;
}

}  // namespace ado::servers
