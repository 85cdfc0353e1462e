// Statement dialects: reserved words, quoting, type names, limits and what a script needs, as each server's profile says.
#include "platform/dialect.h"

#include "platform/servers/servers.h"
#include "toolkit/ascii.h"

namespace ado {

namespace {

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
    const servers::ServerProfile *profile = servers::profile_named(name);
    if (profile == nullptr) return std::nullopt;
    return profile->kind;
}

const char *dialect_name(DialectKind kind) { return servers::profile_of(kind).name.c_str(); }

DialectKind dialect_of_dbms(std::string_view dbms_name) {
    const servers::ServerProfile *profile = servers::profile_of_dbms(dbms_name);
    return profile != nullptr ? profile->kind : DialectKind::Oracle;
}

Dialect::Dialect(DialectKind kind) : Dialect(kind, {}) {}

// The servers' own lists, not ODBC's reserved list beside them: that list
// holds words MariaDB and PostgreSQL take as names (YEAR, TIME, VALUE), and
// quoting them would change the statements of tables every server takes.
Dialect::Dialect(DialectKind kind, std::string_view server_keywords) : profile_(&servers::profile_of(kind)) {
    if (profile_->reserved_words != nullptr) add_words(keywords_, *profile_->reserved_words);
    if (profile_->takes_driver_keywords) add_word_list(keywords_, server_keywords);
    if (profile_->unnamable_columns != nullptr) add_words(unnamable_, *profile_->unnamable_columns);
}

void Dialect::add_server_words(const std::vector<std::string> &words) {
    for (const std::string &word : words) keywords_.insert(upper(word));
}

void Dialect::add_unnamable_columns(const std::vector<std::string> &names) {
    for (const std::string &name : names) unnamable_.insert(upper(name));
}

bool Dialect::is_unnamable_column(std::string_view name) const { return unnamable_.count(upper(name)) != 0; }

Dialect Dialect::of_odbc_server(std::string_view dbms_name, std::string_view server_keywords) {
    const servers::ServerProfile *profile = servers::profile_of_dbms(dbms_name);
    if (profile != nullptr) return Dialect(profile->kind, server_keywords);
    Dialect dialect(DialectKind::Oracle, server_keywords);
    add_words(dialect.keywords_, servers::odbc_reserved_words());
    add_word_list(dialect.keywords_, server_keywords);
    return dialect;
}

NameCase Dialect::unquoted_case() const { return profile_->unquoted_case; }

std::size_t Dialect::max_identifier_length() const { return profile_->max_identifier_length; }

bool Dialect::is_reserved(std::string_view name) const {
    if (profile_->is_keyword != nullptr) return profile_->is_keyword(name);
    return keywords_.count(upper(name)) != 0;
}

bool Dialect::needs_quotes(std::string_view name) const {
    return is_reserved(name) || (profile_->quotes_hash && name.find('#') != std::string_view::npos);
}

std::string Dialect::folded(std::string_view name) const {
    std::string result(name);
    if (profile_->unquoted_case == NameCase::Upper) {
        for (char &c : result) c = ascii_upper(c);
    } else if (profile_->unquoted_case == NameCase::Lower) {
        for (char &c : result) c = lower_ascii(c);
    }
    return result;
}

std::string Dialect::name(std::string_view name) const {
    // A name already in double quotes (a staging table's) is written as it stands.
    if (!needs_quotes(name) || name.front() == '"') return std::string(name);
    return profile_->quote + folded(name) + profile_->quote;
}

std::string Dialect::character_type(std::string_view length) const {
    if (profile_->max_varchar != 0 && exceeds(length, profile_->max_varchar)) return long_text_type();
    return " VARCHAR(" + std::string(length) + ")";
}

std::string Dialect::number_type(std::string_view precision, std::optional<std::string_view> scale) const {
    std::string type = " " + profile_->number_type + "(";
    type += precision;
    if (scale) {
        type += ',';
        type += *scale;
    }
    type += ')';
    return type;
}

std::string Dialect::long_text_type() const { return profile_->long_text_type; }

std::string Dialect::double_type() const { return profile_->double_type; }

std::string Dialect::binary_type() const { return profile_->binary_type; }

std::string Dialect::binary_literal(std::string_view bytes) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string literal(profile_->binary_literal_open);
    literal.reserve(literal.size() + 2 * bytes.size() + profile_->binary_literal_close.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        literal += kDigits[value >> 4];
        literal += kDigits[value & 0x0F];
    }
    literal += profile_->binary_literal_close;
    return literal;
}

std::size_t Dialect::max_binary_literal_bytes() const { return profile_->max_binary_literal_bytes; }

std::string Dialect::column_type(std::string_view oracle_type) const {
    const auto sized = [&oracle_type](std::string_view name) -> std::optional<std::string_view> {
        if (oracle_type.substr(0, name.size()) != name || oracle_type.back() != ')') return std::nullopt;
        return oracle_type.substr(name.size(), oracle_type.size() - name.size() - 1);
    };
    if (oracle_type == " CLOB") return long_text_type();
    if (oracle_type == " BINARY_DOUBLE") return double_type();
    if (oracle_type == " BLOB") return binary_type();
    if (const std::optional<std::string_view> length = sized(" VARCHAR(")) return character_type(*length);
    if (const std::optional<std::string_view> size = sized(" NUMBER(")) {
        const std::size_t comma = size->find(',');
        if (comma == std::string_view::npos) return number_type(*size);
        return number_type(size->substr(0, comma), size->substr(comma + 1));
    }
    return std::string(oracle_type);
}

std::size_t Dialect::max_literal_bytes() const { return profile_->max_literal_bytes; }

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

std::string Dialect::existence_query(std::string_view upper_name) const { return profile_->existence_query(upper_name); }

std::string Dialect::drop_statement(std::string_view table, bool if_exists) const {
    const bool guarded = if_exists && profile_->drop_if_exists;
    return (guarded ? "DROP TABLE IF EXISTS " : "DROP TABLE ") + std::string(table);
}

std::vector<std::string> Dialect::temporary_trial(const std::string &create, std::string_view written) const {
    constexpr std::string_view kCreate = "CREATE TABLE ";
    if (profile_->temporary_drop == nullptr || create.compare(0, kCreate.size(), kCreate) != 0) return {};
    return {profile_->temporary_create + create.substr(kCreate.size()), profile_->temporary_drop(written)};
}

std::vector<std::string> Dialect::script_prologue() const {
    std::vector<std::string> lines = profile_->script.prologue;
    for (const servers::SessionSetting &setting : profile_->session_settings) lines.push_back(setting.in_script);
    return lines;
}

std::string Dialect::begin_rows() const { return profile_->script.begin_rows; }

std::string Dialect::commit_rows() const { return profile_->script.commit_rows; }

std::size_t Dialect::script_line_limit() const { return profile_->script.line_limit; }

std::string Dialect::character_expression(unsigned char code) const {
    return profile_->script.character_function + "(" + std::to_string(code) + ")";
}

}  // namespace ado
