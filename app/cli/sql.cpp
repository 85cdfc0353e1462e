// The statement script of veskar-cli.
#include "app/cli/sql.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/ado_codepage.h"
#include "toolkit/ascii.h"

namespace app {

namespace {

std::string upper_ascii(std::string text) {
    for (char &c : text) c = ascii_upper(c);
    return text;
}

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// Room kept on a line after a literal's piece: its closing quote and what may
// follow before the next place to break (")||", "," or ");").
constexpr std::size_t kAfterLiteral = 5;

// The literal that starts at `at` (its opening quote) with its carriage returns
// and line feeds as character expressions; moves `at` past its closing quote.
void append_literal(const std::string &text, std::size_t &at, const ado::Dialect &dialect, std::string &out) {
    std::size_t end = at + 1;
    bool breaks = false;
    for (; end < text.size(); ++end) {
        if (text[end] == '\'') {
            if (end + 1 < text.size() && text[end + 1] == '\'') {
                ++end;
                continue;
            }
            break;
        }
        breaks = breaks || is_line_break(text[end]);
    }
    if (end < text.size()) ++end;  // the closing quote
    if (!breaks) {
        out.append(text, at, end - at);
        at = end;
        return;
    }
    // Pieces joined by ||: the texts between the breaks, each break by its code.
    const std::size_t body_end = end - 1;
    std::size_t piece = at + 1;
    bool first = true;
    const auto join = [&out, &first] {
        if (!first) out += "||";
        first = false;
    };
    for (std::size_t i = piece; i <= body_end; ++i) {
        if (i < body_end && !is_line_break(text[i])) continue;
        if (i > piece) {
            join();
            out += '\'';
            out.append(text, piece, i - piece);
            out += '\'';
        }
        if (i < body_end) {
            join();
            out += dialect.character_expression(static_cast<unsigned char>(text[i]));
        }
        piece = i + 1;
    }
    at = end;
}

// A UTF-8 character's bytes from `at`.
std::size_t character_size(const std::string &text, std::size_t at) {
    std::size_t size = 1;
    while (at + size < text.size() && (static_cast<unsigned char>(text[at + size]) & 0xC0) == 0x80) ++size;
    return size;
}

// Breaks `text` into lines of at most `limit` bytes.
std::string wrapped(const std::string &text, std::size_t limit) {
    std::string out;
    std::size_t line_start = 0;
    std::size_t last_break = std::string::npos;  // where a line may end, outside literals
    bool in_literal = false;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (in_literal) {
            const bool doubled = c == '\'' && at + 1 < text.size() && text[at + 1] == '\'';
            if (c == '\'' && !doubled) {
                in_literal = false;
                out += c;
                ++at;
                continue;
            }
            const std::size_t size = doubled ? 2 : character_size(text, at);
            if (out.size() - line_start + size + kAfterLiteral > limit) {
                out += "'||\n'";
                line_start = out.size() - 1;
                last_break = std::string::npos;
            }
            out.append(text, at, size);
            at += size;
            continue;
        }
        // A literal opened at the end of a line must leave room for its first character and the break after it.
        const std::size_t needed = c == '\'' ? 1 + kAfterLiteral : 1;
        if (out.size() - line_start + needed > limit && last_break != std::string::npos) {
            out.insert(last_break, 1, '\n');
            line_start = last_break + 1;
            last_break = std::string::npos;
        }
        out += c;
        ++at;
        if (c == '\'') in_literal = true;
        if (c == ',' || (c == '|' && out.size() >= 2 && out[out.size() - 2] == '|')) last_break = out.size();
    }
    return out;
}

}  // namespace

std::string script_statement(const std::string &utf8, const ado::Dialect &dialect) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        if (utf8[at] == '\'') {
            append_literal(utf8, at, dialect, out);
        } else {
            out += utf8[at++];
        }
    }
    const std::size_t limit = dialect.script_line_limit();
    // The ";" ending the line counts too.
    return limit == 0 ? out : wrapped(out, limit - 1);
}

bool ScriptSink::table_exists(const std::string &table) {
    return replace_ || created_.count(upper_ascii(table)) != 0;
}

std::optional<std::vector<std::string>> ScriptSink::table_columns(const std::string &table) {
    const auto found = created_.find(upper_ascii(table));
    if (found == created_.end()) return std::nullopt;
    return found->second;
}

void ScriptSink::run(const std::string &statement) {
    const bool row = statement.rfind("INSERT INTO ", 0) == 0;
    if (row && !in_rows_) {
        const std::string begin = dialect_.begin_rows();
        if (!begin.empty()) write_line(begin);
        in_rows_ = true;
    } else if (!row && in_rows_) {
        write_line(dialect_.commit_rows());
        in_rows_ = false;
    }
    if (text_ == ado::StatementText::Utf8) {
        utf8_.assign(statement);
    } else {
        ado::codepage::cp1251_to_utf8(statement, utf8_);
    }
    write_line(script_statement(utf8_, dialect_));
}

void ScriptSink::write_line(const std::string &statement) {
    if (!started_) {
        started_ = true;
        for (const std::string &line : dialect_.script_prologue()) write_text(line + "\n");
        for (const std::string &line : session_) write_text(line + ";\n");
    }
    line_.assign(statement);
    line_ += ";\n";
    write_text(line_);
}

void ScriptSink::write_text(const std::string &text) {
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
        throw std::runtime_error(name_ + ": " + std::strerror(errno));
    }
}

void ScriptSink::created(const std::string &table, const std::vector<std::string> &columns) {
    created_[upper_ascii(table)] = columns;
}

void ScriptSink::finish() {
    // A client that commits at its exit only when told to (sqlplus) gets the
    // script's own COMMIT, which keeps the rows whatever the session's settings.
    if (in_rows_ || (started_ && dialect_.profile().script.commit_at_end)) write_line(dialect_.commit_rows());
    in_rows_ = false;
    if (std::fflush(out_) != 0 || std::ferror(out_)) throw std::runtime_error(name_ + ": " + std::strerror(errno));
}

}  // namespace app
