// Connection strings: "key=value;" entries read and written by the usual quoting rules.
#include "platform/ado_connstr.h"

#include "platform/ado.h"

namespace ado::connstr {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Keys this layer knows; only these are ever named in a message, since an
// unknown "key" may be a piece of a password written without quotes.
constexpr std::string_view kKnownKeys[] = {"Provider", "Password", "Persist Security Info",
                                           "User ID", "Data Source"};

std::string describe_key(std::string_view key) {
    for (std::string_view known : kKnownKeys) {
        if (same_key(known, key)) return "the key " + std::string(known);
    }
    return "a key";
}

[[noreturn]] void malformed(const std::string &complaint) {
    throw EDatabaseError("Malformed connection string: " + complaint);
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::vector<Entry> entries() {
        std::vector<Entry> result;
        while (true) {
            skip_blanks_and_separators();
            if (at_end()) return result;
            Entry entry;
            entry.key = key();
            entry.value = value();
            for (const Entry &seen : result) {
                if (same_key(seen.key, entry.key)) malformed(describe_key(entry.key) + " is given twice");
            }
            result.push_back(std::move(entry));
        }
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skip_blanks() {
        while (!at_end() && is_blank(peek())) ++pos_;
    }

    void skip_blanks_and_separators() {
        while (!at_end() && (is_blank(peek()) || peek() == ';')) ++pos_;
    }

    // Up to the first single "="; "==" stands for "=" inside a key.
    std::string key() {
        std::string key;
        while (true) {
            if (at_end() || peek() == ';') malformed("an entry has no \"=\"");
            if (peek() == '=') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '=') {
                    key += '=';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            key += peek();
            ++pos_;
        }
        std::string_view trimmed = trim_blanks(key);
        if (trimmed.empty()) malformed("an entry has no key");
        return std::string(trimmed);
    }

    std::string value() {
        skip_blanks();
        if (!at_end() && (peek() == '"' || peek() == '\'')) return quoted_value();
        std::size_t end = text_.find(';', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view raw = text_.substr(pos_, end - pos_);
        pos_ = end;
        return std::string(trim_blanks(raw));
    }

    // Between a pair of the same quote; that quote doubled stands for itself.
    std::string quoted_value() {
        char quote = peek();
        ++pos_;
        std::string value;
        while (true) {
            if (at_end()) malformed("a quoted value is not closed");
            char c = peek();
            ++pos_;
            if (c == quote) {
                if (!at_end() && peek() == quote) {
                    value += quote;
                    ++pos_;
                    continue;
                }
                break;
            }
            value += c;
        }
        skip_blanks();
        if (!at_end() && peek() != ';') malformed("text follows a quoted value");
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<Entry> parse(std::string_view text) { return Reader(text).entries(); }

std::optional<std::string> find(const std::vector<Entry> &entries, std::string_view key) {
    for (const Entry &entry : entries) {
        if (same_key(entry.key, key)) return entry.value;
    }
    return std::nullopt;
}

std::string quote(std::string_view value) {
    bool needs_quotes = !value.empty() && (is_blank(value.front()) || is_blank(value.back()));
    for (char c : value) {
        if (c == ';' || c == '=' || c == '"' || c == '\'') needs_quotes = true;
    }
    if (!needs_quotes) return std::string(value);
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace ado::connstr
