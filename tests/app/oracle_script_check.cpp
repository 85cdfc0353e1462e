// The Oracle script check: sqlplus's lines, then each statement parsed by the shapes the loader writes.
#include "tests/app/oracle_script_check.h"

#include <cstddef>
#include <string_view>

#include "platform/dialect.h"

namespace apptest {

namespace {

constexpr std::size_t kSqlplusLine = 2499;
constexpr std::size_t kVarchar2 = 4000;
constexpr std::size_t kRaw = 2000;  // bytes of a RAW in SQL
constexpr std::size_t kIdentifier = 30;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '$' || c == '#'; }

// One statement read by the shapes the loader writes; every fault is a complaint.
class Statement {
public:
    Statement(std::string_view text, std::vector<std::string> &complaints) : text_(text), complaints_(complaints) {}

    void check() {
        if (word_is("COMMIT")) return end();
        if (word_is("DROP")) {
            expect_word("TABLE");
            name();
            return end();
        }
        if (word_is("CREATE")) return create();
        if (word_is("INSERT")) return insert();
        complain("not a statement the loader writes");
    }

private:
    void create() {
        expect_word("TABLE");
        name();
        expect("(");
        do {
            name();
            column_type();
        } while (take(","));
        expect(")");
        end();
    }

    void insert() {
        expect_word("INTO");
        name();
        expect("(");
        std::size_t columns = 0;
        do {
            name();
            ++columns;
        } while (take(","));
        expect(")");
        expect_word("VALUES");
        expect("(");
        std::size_t values = 0;
        do {
            value();
            ++values;
        } while (take(","));
        expect(")");
        if (columns != values) complain("columns and values differ in number");
        end();
    }

    void column_type() {
        const std::string type = word();
        if (type == "CLOB" || type == "BLOB" || type == "BINARY_DOUBLE") return;
        expect("(");
        const long first = number();
        long second = 0;
        const bool scaled = take(",");
        if (scaled) second = number();
        expect(")");
        if (type == "VARCHAR") {
            if (first < 1 || first > static_cast<long>(kVarchar2) || scaled) complain("VARCHAR2 of 1 to 4000 bytes");
        } else if (type == "NUMBER") {
            if (first < 1 || first > 38 || second < -84 || second > 127) complain("NUMBER precision 1 to 38, scale -84 to 127");
        } else if (type == "CHAR") {
            if (first < 1 || first > 2000 || scaled) complain("CHAR of 1 to 2000 bytes");
        } else {
            complain("no such column type: " + type);
        }
    }

    // NULL, a number, or a concatenation.
    void value() {
        skip_blanks();
        if (word_is("NULL")) return;
        if (at_ < text_.size() && (is_digit(text_[at_]) || text_[at_] == '-' || text_[at_] == '+' || text_[at_] == '.')) {
            ++at_;
            while (at_ < text_.size() && (is_digit(text_[at_]) || text_[at_] == '.')) ++at_;
            return;
        }
        if (word_is("HEXTORAW")) {
            // A RAW of SQL: at most 2000 bytes, two hex digits each.
            expect("(");
            if (concatenation(true) > 2 * kRaw) complain("a HEXTORAW argument longer than 4000 hex digits");
            expect(")");
            return;
        }
        if (concatenation(false) > kVarchar2) complain("a concatenation of texts longer than 4000 bytes");
    }

    // Literals, CHR(n) and TO_CLOB(...) joined by ||; the bytes of its text
    // parts (a TO_CLOB counts none: it is a CLOB).
    std::size_t concatenation(bool in_clob) {
        std::size_t bytes = 0;
        do {
            skip_blanks();
            if (at_ < text_.size() && text_[at_] == '\'') {
                bytes += literal();
            } else {
                const std::string function = word();
                expect("(");
                if (function == "CHR") {
                    number();
                    bytes += 1;
                } else if (function == "TO_CLOB" && !in_clob) {
                    if (concatenation(true) > kVarchar2) complain("a TO_CLOB argument longer than 4000 bytes");
                } else {
                    complain("no such function here: " + function);
                }
                expect(")");
            }
        } while (take("||"));
        return bytes;
    }

    // A quoted literal; its length in characters.
    std::size_t literal() {
        ++at_;
        std::size_t characters = 0;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '\n' || c == '\r') complain("a line break inside a literal");
            if (c == '\'') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
                    ++at_;
                } else {
                    break;
                }
            }
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
        }
        if (at_ >= text_.size()) complain("a literal without its closing quote");
        ++at_;
        if (characters > kVarchar2) complain("a literal longer than 4000 bytes (ORA-01704)");
        return characters;
    }

    void name() {
        skip_blanks();
        if (at_ < text_.size() && text_[at_] == '"') {
            const std::size_t close = text_.find('"', at_ + 1);
            if (close == std::string_view::npos) return complain("a quoted name without its closing quote");
            const std::string_view quoted = text_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            for (char c : quoted)
                if (c >= 'a' && c <= 'z') complain("a quoted name not in upper case: " + std::string(quoted));
            if (quoted.empty() || quoted.size() > kIdentifier) complain("a quoted name of 1 to 30 bytes");
            return;
        }
        const std::string plain = word();
        if (plain.size() > kIdentifier) complain("a name longer than 30 bytes: " + plain);
        if (ado::Dialect(ado::DialectKind::Oracle).is_reserved(plain)) complain("a reserved word unquoted: " + plain);
    }

    std::string word() {
        skip_blanks();
        const std::size_t begin = at_;
        if (at_ < text_.size() && is_letter(text_[at_])) {
            while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
        }
        if (at_ == begin) complain("a name expected at byte " + std::to_string(at_));
        return std::string(text_.substr(begin, at_ - begin));
    }

    long number() {
        skip_blanks();
        const bool negative = take("-");
        long value = 0;
        const std::size_t begin = at_;
        while (at_ < text_.size() && is_digit(text_[at_])) value = value * 10 + (text_[at_++] - '0');
        if (at_ == begin) complain("a number expected at byte " + std::to_string(at_));
        return negative ? -value : value;
    }

    bool word_is(std::string_view expected) {
        skip_blanks();
        if (text_.substr(at_, expected.size()) != expected) return false;
        const std::size_t end = at_ + expected.size();
        if (end < text_.size() && is_name_char(text_[end])) return false;
        at_ = end;
        return true;
    }

    void expect_word(std::string_view expected) {
        if (!word_is(expected)) complain(std::string(expected) + " expected");
    }

    bool take(std::string_view token) {
        skip_blanks();
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }

    void expect(std::string_view token) {
        if (!take(token)) complain("\"" + std::string(token) + "\" expected at byte " + std::to_string(at_));
    }

    void end() {
        skip_blanks();
        if (at_ != text_.size()) complain("more after the statement's end");
    }

    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n')) ++at_;
    }

    void complain(const std::string &what) {
        if (failed_) return;  // the first fault only: the rest would follow from it
        failed_ = true;
        complaints_.push_back(what + ": " + std::string(text_.substr(0, 120)));
    }

    std::string_view text_;
    std::vector<std::string> &complaints_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

std::vector<std::string> lines_of(const std::string &script) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end = script.find('\n'); end != std::string::npos; end = script.find('\n', begin)) {
        lines.push_back(script.substr(begin, end - begin));
        begin = end + 1;
    }
    if (begin != script.size()) lines.push_back(script.substr(begin));
    return lines;
}

}  // namespace

std::vector<std::string> oracle_script_refusals(const std::string &script) {
    std::vector<std::string> complaints;
    const std::vector<std::string> lines = lines_of(script);
    if (lines.empty() || lines.front() != "SET DEFINE OFF") complaints.push_back("SET DEFINE OFF is not first");
    if (lines.empty() || lines.back() != "COMMIT;") complaints.push_back("COMMIT is not last");
    std::string statement;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const std::string number = "line " + std::to_string(i + 1);
        if (line.size() > kSqlplusLine) complaints.push_back(number + " is longer than sqlplus reads");
        if (line.empty() || line == "/" || line == ".") complaints.push_back(number + " ends the statement early");
        if (!statement.empty()) statement += '\n';
        statement += line;
        // sqlplus ends a statement at a line that ends in ";".
        if (!line.empty() && line.back() == ';') {
            statement.pop_back();
            Statement(statement, complaints).check();
            statement.clear();
        }
    }
    if (!statement.empty()) complaints.push_back("a statement without its ending ';'");
    return complaints;
}

}  // namespace apptest
