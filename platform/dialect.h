// Statement dialects: what a statement builder asks about the server it writes for, from the server's profile.
//
// The statements are written for Oracle. Another server gets another spelling
// only where it would refuse or misread Oracle's: a name that is one of its
// reserved words (or holds "#" on MariaDB and MySQL, where it starts a
// comment) is quoted, in the case the server gives unquoted names, so the
// column is the one an unquoted name would have made; type names follow the
// server (PostgreSQL has no NUMBER and no CLOB); Oracle's own limits (4000
// bytes in a VARCHAR2 and in a text literal) are kept. A statement whose
// names and sizes every server takes is the same text for every dialect.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/servers/server_profile.h"

namespace ado {

// "oracle", "mariadb", "postgresql", "sqlite"; nothing for any other text.
std::optional<DialectKind> dialect_named(std::string_view name);
const char *dialect_name(DialectKind kind);

// The dialect of an ODBC server by its SQL_DBMS_NAME: MariaDB and MySQL,
// PostgreSQL, else Oracle (the statements as the loader writes them).
DialectKind dialect_of_dbms(std::string_view dbms_name);

class Dialect {
public:
    // With the built-in reserved words of that server.
    explicit Dialect(DialectKind kind = DialectKind::Oracle);
    // With the server's own keywords as well (not on Oracle, whose list is
    // its SQL reference's): a comma-separated list, as SQLGetInfo(SQL_KEYWORDS)
    // gives the driver's keywords beyond ODBC's reserved list.
    Dialect(DialectKind kind, std::string_view server_keywords);
    // The dialect of an ODBC server by its SQL_DBMS_NAME and SQL_KEYWORDS. A
    // server of no kind known here is written to as Oracle is, quoting also
    // ODBC's reserved words and the driver's keywords, as it has no list here.
    static Dialect of_odbc_server(std::string_view dbms_name, std::string_view server_keywords);

    // The server's own lists beside the built-in ones: words it reads
    // otherwise than as names (upper-cased here), and column names no form
    // can take.
    void add_server_words(const std::vector<std::string> &words);
    void add_unnamable_columns(const std::vector<std::string> &names);

    DialectKind kind() const { return profile_->kind; }
    // Everything else that differs by server: its swap, lock, session settings, batch form.
    const servers::ServerProfile &profile() const { return *profile_; }
    NameCase unquoted_case() const;
    // The longest name the server takes, in bytes.
    std::size_t max_identifier_length() const;

    // --- Names (cp1251 plain identifiers) ---

    // A reserved word of the server, compared ignoring ASCII letter case.
    bool is_reserved(std::string_view name) const;
    // Whether no form of `name`, quoted or not, can name a column (a system
    // column's name on PostgreSQL), compared ignoring ASCII letter case.
    bool is_unnamable_column(std::string_view name) const;
    const std::set<std::string> &unnamable_columns() const { return unnamable_; }
    // Whether `name` must be quoted: reserved, or holding "#" on MariaDB/MySQL.
    bool needs_quotes(std::string_view name) const;
    // The name as a statement writes it: as it stands (also a name already in
    // double quotes, a staging table's), or quoted in the case
    // the server gives unquoted names ("LEVEL" on Oracle, "order" on
    // PostgreSQL, `A#B` on MariaDB, "ORDER" as written on SQLite).
    std::string name(std::string_view name) const;
    // The name as the server stores it unquoted: upper-cased on Oracle,
    // lower-cased on PostgreSQL, as written elsewhere (ASCII letters only).
    std::string folded(std::string_view name) const;

    // --- Column types, each with the leading blank the create statement writes ---

    // A character field of `length` (decimal text): " VARCHAR(n)"; " CLOB" on
    // Oracle beyond its 4000 bytes.
    std::string character_type(std::string_view length) const;
    // " NUMBER(p)", or " NUMBER(p,s)" with a scale; NUMERIC on PostgreSQL.
    std::string number_type(std::string_view precision, std::optional<std::string_view> scale = std::nullopt) const;
    // A long text: " CLOB"; " TEXT" on PostgreSQL.
    std::string long_text_type() const;
    // An 8-byte double: " BINARY_DOUBLE"; " DOUBLE PRECISION" on PostgreSQL,
    // " DOUBLE" on MariaDB (SQLite reads the name as REAL).
    std::string double_type() const;
    // Bytes: " BLOB"; " LONGBLOB" on MariaDB, " BYTEA" on PostgreSQL.
    std::string binary_type() const;
    // A column type as Oracle's statements write it (" VARCHAR(300)",
    // " NUMBER(12,2)", " CLOB", " CHAR(1)", " BINARY_DOUBLE", " BLOB"), as this server
    // takes it: by the five above; any other type as it stands.
    std::string column_type(std::string_view oracle_type) const;

    // --- Literals ---

    // The literal of `bytes`: HEXTORAW('..') on Oracle, X'..' on MariaDB and
    // SQLite, decode('..','hex') on PostgreSQL, with two hex digits a byte.
    std::string binary_literal(std::string_view bytes) const;
    // The most bytes that literal holds (2000 on Oracle); 0: no limit of its own.
    std::size_t max_binary_literal_bytes() const;
    // The longest text literal the server takes, in bytes; 0: no limit of its own.
    std::size_t max_literal_bytes() const;
    // Rewrites the quoted literal that starts at `begin` of `statement` (its
    // opening quote) and runs to the statement's end, quotes doubled: as it
    // stands when the server takes it, else (Oracle, beyond 4000 bytes) as
    // TO_CLOB('...')||TO_CLOB('...') with pieces of at most 4000 bytes each,
    // none cutting a UTF-8 character or a doubled quote in two.
    void fit_literal(std::string &statement, std::size_t begin) const;
    // The same for every quoted literal from `from` on (the values of an
    // insert statement); nothing to do without a limit or a long literal.
    void fit_literals(std::string &statement, std::size_t from) const;

    // --- Statements ---

    // The query whose result has a row when `upper_name` (upper-cased) is a
    // table of the schema: Oracle's TAB; the catalog where there is no TAB.
    std::string existence_query(std::string_view upper_name) const;
    // "DROP TABLE name", with IF EXISTS when asked and the server has it.
    std::string drop_statement(std::string_view table, bool if_exists = false) const;
    // The create statement ("CREATE TABLE " + the table's name as `written` +
    // ...) as a temporary table of the same name form, and the statement that
    // drops it: what tries the very names of the statement beside a table
    // that already has them. Empty where the server has no such table.
    std::vector<std::string> temporary_trial(const std::string &create, std::string_view written) const;

    // --- Indexes (dialect_indexes.cpp) ---

    // Whether an index's name belongs to its table (MariaDB, MySQL) rather
    // than to the schema, where a table's new copy needs names of its own.
    bool index_names_per_table() const;
    // The index part for the first `length` characters of the column
    // `column` (as a statement writes it); nothing where the server has none.
    std::optional<std::string> prefix_index_part(std::string_view column, std::size_t length) const;
    // The index part for the column upper-cased, Cyrillic letters too;
    // nothing where the server's upper-casing keeps those as they are.
    std::optional<std::string> upper_index_part(std::string_view column) const;
    // "CREATE INDEX name ON table (parts)", names as written; with
    // `if_missing` IF NOT EXISTS where the server has it.
    std::string index_statement(std::string_view index, std::string_view table, const std::vector<std::string> &parts,
                                bool if_missing) const;
    // The statement that gives an index another name; empty where the server has none.
    std::string rename_index_statement(std::string_view from, std::string_view to) const;

    // --- Scripts for the server's own client ---

    // The lines a script starts with (without ";" where the client reads
    // commands of its own: sqlplus's SET DEFINE OFF), then those that give
    // its session the settings its literals rely on, as a connection has them.
    std::vector<std::string> script_prologue() const;
    // The statements around a run of rows: "BEGIN"/"START TRANSACTION", and
    // "COMMIT"; empty begin where a transaction starts by itself (Oracle).
    std::string begin_rows() const;
    std::string commit_rows() const;
    // The longest line the client reads (sqlplus: 2499 characters); 0: none.
    std::size_t script_line_limit() const;
    // The expression of one character by its code ("CHR(13)"): how a script
    // writes a carriage return or a line feed inside a value, so that the
    // client keeps it.
    std::string character_expression(unsigned char code) const;

private:
    const servers::ServerProfile *profile_;
    std::set<std::string> keywords_;    // upper-cased
    std::set<std::string> unnamable_;   // upper-cased
};

}  // namespace ado
