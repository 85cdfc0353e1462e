// Statement dialects: reserved words, quoting, type names, Oracle's limits, and what a script needs.
#include "platform/dialect.h"

#include <sqlite3.h>

#include "platform/dialect_words.h"
#include "toolkit/ascii.h"

namespace ado {

namespace {

constexpr std::size_t kOracleVarcharBytes = 4000;  // VARCHAR2's limit, and that of a text literal
// utf8mb4 takes up to 4 bytes a character and a row at most 65 535 bytes.
constexpr std::size_t kMariadbVarcharCharacters = 16383;

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upper(std::string_view text) {
    std::string result(text);
    for (char &c : result) c = ascii_upper(c);
    return result;
}

void add_words(std::set<std::string> &to, const std::vector<std::string_view> &words) {
    for (std::string_view word : words) to.emplace(word);
}

// A comma-separated list, blanks around each word ignored.
void add_word_list(std::set<std::string> &to, std::string_view list) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view word = list.substr(0, comma);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        if (!word.empty()) to.insert(upper(word));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

// A decimal text above `limit` (at most nine digits); a text that is no number is not.
bool exceeds(std::string_view decimal, std::size_t limit) {
    if (decimal.empty() || decimal.find_first_not_of("0123456789") != std::string_view::npos) return false;
    while (decimal.size() > 1 && decimal.front() == '0') decimal.remove_prefix(1);
    if (decimal.size() > 9) return true;
    std::size_t value = 0;
    for (char c : decimal) value = value * 10 + static_cast<std::size_t>(c - '0');
    return value > limit;
}

}  // namespace

std::optional<DialectKind> dialect_named(std::string_view name) {
    if (name == "oracle") return DialectKind::Oracle;
    if (name == "mariadb") return DialectKind::MariaDB;
    if (name == "postgresql") return DialectKind::PostgreSQL;
    if (name == "sqlite") return DialectKind::SQLite;
    return std::nullopt;
}

const char *dialect_name(DialectKind kind) {
    switch (kind) {
    case DialectKind::MariaDB: return "mariadb";
    case DialectKind::PostgreSQL: return "postgresql";
    case DialectKind::SQLite: return "sqlite";
    case DialectKind::Oracle: break;
    }
    return "oracle";
}

DialectKind dialect_of_dbms(std::string_view dbms_name) {
    const std::string name = upper(dbms_name);
    if (name.find("MARIADB") != std::string::npos || name.find("MYSQL") != std::string::npos) return DialectKind::MariaDB;
    if (name.find("POSTGRES") != std::string::npos) return DialectKind::PostgreSQL;
    if (name.find("SQLITE") != std::string::npos) return DialectKind::SQLite;
    return DialectKind::Oracle;
}

Dialect::Dialect(DialectKind kind) : Dialect(kind, {}) {}

// The servers' own lists, not ODBC's reserved list beside them: that list
// holds words MariaDB and PostgreSQL take as names (YEAR, TIME, VALUE), and
// quoting them would change the statements of tables every server takes.
Dialect::Dialect(DialectKind kind, std::string_view server_keywords) : kind_(kind) {
    switch (kind_) {
    case DialectKind::Oracle:
        // Oracle's own list only: it is what Oracle refuses.
        add_words(keywords_, dialect_words::oracle());
        return;
    case DialectKind::MariaDB: add_words(keywords_, dialect_words::mariadb()); break;
    case DialectKind::PostgreSQL: add_words(keywords_, dialect_words::postgresql()); break;
    case DialectKind::SQLite: return;  // SQLite answers itself (sqlite3_keyword_check)
    }
    add_word_list(keywords_, server_keywords);
}

Dialect Dialect::of_odbc_server(std::string_view dbms_name, std::string_view server_keywords) {
    const DialectKind kind = dialect_of_dbms(dbms_name);
    Dialect dialect(kind, server_keywords);
    if (kind == DialectKind::Oracle && upper(dbms_name).find("ORACLE") == std::string::npos) {
        add_words(dialect.keywords_, dialect_words::odbc());
        add_word_list(dialect.keywords_, server_keywords);
    }
    return dialect;
}

NameCase Dialect::unquoted_case() const {
    if (kind_ == DialectKind::Oracle) return NameCase::Upper;
    if (kind_ == DialectKind::PostgreSQL) return NameCase::Lower;
    return NameCase::AsWritten;
}

std::size_t Dialect::max_identifier_length() const {
    switch (kind_) {
    case DialectKind::Oracle: return 30;  // 128 from Oracle 12.2; 30 holds on every release
    case DialectKind::MariaDB: return 64;
    case DialectKind::PostgreSQL: return 63;
    case DialectKind::SQLite: break;
    }
    return 0;
}

bool Dialect::is_reserved(std::string_view name) const {
    if (kind_ == DialectKind::SQLite) {
        return sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) != 0;
    }
    return keywords_.count(upper(name)) != 0;
}

bool Dialect::needs_quotes(std::string_view name) const {
    // "#" starts a comment on MariaDB and MySQL and is no name character on PostgreSQL and SQLite.
    return is_reserved(name) || (kind_ != DialectKind::Oracle && name.find('#') != std::string_view::npos);
}

std::string Dialect::folded(std::string_view name) const {
    std::string result(name);
    if (kind_ == DialectKind::Oracle) {
        for (char &c : result) c = ascii_upper(c);
    } else if (kind_ == DialectKind::PostgreSQL) {
        for (char &c : result) c = lower_ascii(c);
    }
    return result;
}

std::string Dialect::name(std::string_view name) const {
    // A name already in double quotes (a staging table's) is written as it stands.
    if (!needs_quotes(name) || name.front() == '"') return std::string(name);
    const char quote = kind_ == DialectKind::MariaDB ? '`' : '"';
    return quote + folded(name) + quote;
}

std::string Dialect::character_type(std::string_view length) const {
    if (kind_ == DialectKind::Oracle && exceeds(length, kOracleVarcharBytes)) return " CLOB";
    if (kind_ == DialectKind::MariaDB && exceeds(length, kMariadbVarcharCharacters)) return " CLOB";
    return " VARCHAR(" + std::string(length) + ")";
}

std::string Dialect::number_type(std::string_view precision, std::optional<std::string_view> scale) const {
    std::string type = kind_ == DialectKind::PostgreSQL ? " NUMERIC(" : " NUMBER(";
    type += precision;
    if (scale) {
        type += ',';
        type += *scale;
    }
    type += ')';
    return type;
}

std::string Dialect::long_text_type() const { return kind_ == DialectKind::PostgreSQL ? " TEXT" : " CLOB"; }

std::string Dialect::double_type() const {
    if (kind_ == DialectKind::PostgreSQL) return " DOUBLE PRECISION";
    if (kind_ == DialectKind::MariaDB) return " DOUBLE";
    return " BINARY_DOUBLE";
}

std::string Dialect::column_type(std::string_view oracle_type) const {
    const auto sized = [&oracle_type](std::string_view name) -> std::optional<std::string_view> {
        if (oracle_type.substr(0, name.size()) != name || oracle_type.back() != ')') return std::nullopt;
        return oracle_type.substr(name.size(), oracle_type.size() - name.size() - 1);
    };
    if (oracle_type == " CLOB") return long_text_type();
    if (oracle_type == " BINARY_DOUBLE") return double_type();
    if (const std::optional<std::string_view> length = sized(" VARCHAR(")) return character_type(*length);
    if (const std::optional<std::string_view> size = sized(" NUMBER(")) {
        const std::size_t comma = size->find(',');
        if (comma == std::string_view::npos) return number_type(*size);
        return number_type(size->substr(0, comma), size->substr(comma + 1));
    }
    return std::string(oracle_type);
}

std::size_t Dialect::max_literal_bytes() const { return kind_ == DialectKind::Oracle ? kOracleVarcharBytes : 0; }

void Dialect::fit_literal(std::string &statement, std::size_t begin) const {
    const std::size_t limit = max_literal_bytes();
    if (limit == 0 || statement.size() - begin - 2 <= limit) return;
    const std::string body = statement.substr(begin + 1, statement.size() - begin - 2);
    statement.resize(begin);
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = std::min(body.size(), at + limit);
        // A UTF-8 statement's character stays in one piece: no cut before a
        // continuation byte (in cp1251 text the cut only comes a little earlier).
        for (int back = 0; back < 3 && end < body.size() && end > at + 1 &&
                           (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        // A doubled quote stays in one piece: count the quotes before the cut.
        std::size_t quotes = 0;
        for (std::size_t i = end; i > at && body[i - 1] == '\''; --i) ++quotes;
        if (quotes % 2 != 0) --end;
        if (at > 0) statement += "||";
        statement += "TO_CLOB('";
        statement.append(body, at, end - at);
        statement += "')";
        at = end;
    }
}

void Dialect::fit_literals(std::string &statement, std::size_t from) const {
    const std::size_t limit = max_literal_bytes();
    if (limit == 0 || statement.size() - from <= limit + 2) return;
    std::string written(statement, 0, from);
    for (std::size_t at = from; at < statement.size();) {
        if (statement[at] != '\'') {
            written += statement[at++];
            continue;
        }
        std::size_t end = at + 1;  // past the closing quote, doubled quotes inside
        while (end < statement.size() && (statement[end] != '\'' || (end + 1 < statement.size() && statement[end + 1] == '\'')))
            end += statement[end] == '\'' ? 2 : 1;
        end = std::min(end + 1, statement.size());
        const std::size_t begin = written.size();
        written.append(statement, at, end - at);
        fit_literal(written, begin);
        at = end;
    }
    statement.swap(written);
}

std::string Dialect::existence_query(std::string_view upper_name) const {
    if (kind_ == DialectKind::PostgreSQL) {
        return "SELECT table_name FROM information_schema.tables WHERE table_schema=current_schema()"
               " AND upper(table_name)='" + std::string(upper_name) + "'";
    }
    return "SELECT TNAME FROM TAB WHERE TNAME='" + std::string(upper_name) + "'";
}

std::string Dialect::drop_statement(std::string_view table, bool if_exists) const {
    // Oracle before 23 has no IF EXISTS.
    const bool guarded = if_exists && kind_ != DialectKind::Oracle;
    return (guarded ? "DROP TABLE IF EXISTS " : "DROP TABLE ") + std::string(table);
}

std::vector<std::string> Dialect::script_prologue() const {
    switch (kind_) {
    case DialectKind::Oracle: return {"SET DEFINE OFF"};  // an "&" in a value would make sqlplus prompt
    case DialectKind::MariaDB:
        return {"SET NAMES utf8mb4;", "SET SESSION sql_mode='ORACLE,STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES';"};
    case DialectKind::PostgreSQL: return {"SET client_encoding='UTF8';"};
    case DialectKind::SQLite: break;
    }
    return {};
}

std::string Dialect::begin_rows() const {
    switch (kind_) {
    case DialectKind::Oracle: return {};
    case DialectKind::MariaDB: return "START TRANSACTION";
    case DialectKind::PostgreSQL:
    case DialectKind::SQLite: break;
    }
    return "BEGIN";
}

std::string Dialect::commit_rows() const { return "COMMIT"; }

std::size_t Dialect::script_line_limit() const { return kind_ == DialectKind::Oracle ? 2499 : 0; }

std::string Dialect::character_expression(unsigned char code) const {
    const std::string number = std::to_string(code);
    if (kind_ == DialectKind::SQLite) return "char(" + number + ")";
    if (kind_ == DialectKind::PostgreSQL) return "chr(" + number + ")";
    return "CHR(" + number + ")";
}

}  // namespace ado
