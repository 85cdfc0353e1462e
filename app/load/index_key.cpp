// Reading an NTX key expression as the parts of a database index.
#include "app/load/index_key.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "toolkit/cp866.h"

namespace app {

namespace {

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string trimmed(const std::string &text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The items of the key: split at every "+" outside parentheses and quotes.
std::vector<std::string> key_items(const std::string &expression) {
    std::vector<std::string> items(1);
    int depth = 0;
    char quote = '\0';
    for (const char c : expression) {
        if (quote != '\0') {
            if (c == quote) quote = '\0';
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '+' && depth == 0) {
            items.emplace_back();
            continue;
        }
        items.back() += c;
    }
    return items;
}

class KeyReader {
public:
    KeyReader(const std::vector<std::string> &names, const std::vector<char> &types) : names_(names), types_(types) {}

    void item(const std::string &written, KeyReading &reading) const {
        const std::string text = trimmed(written);
        if (!text.empty() && text[0] == '#') return;  // the program's own key function: nothing
        std::optional<KeyPart> part;
        if (text.size() >= 2 && text[0] == '@' && std::isdigit(static_cast<unsigned char>(text[1])) != 0) {
            part = prefix(text.substr(2), static_cast<std::size_t>(text[1] - '0'), reading);
        } else if (!text.empty() && is_name_start(text[0]) &&
                   std::all_of(text.begin(), text.end(), is_name_character)) {
            part = column(text, reading);
        } else if (text.find('(') != std::string::npos) {
            part = function(text, reading);
        } else {
            check_names(text, reading);
        }
        if (part) {
            reading.parts.push_back(*part);
        } else if (reading.unsaid.empty()) {
            reading.unsaid = text.empty() ? written : text;
        }
    }

private:
    // The field named `name`, or none (noted as foreign when it is a name at all).
    std::optional<std::size_t> field(const std::string &name, KeyReading &reading) const {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (!name.empty() && SZCMP(names_[i].c_str(), name.c_str()) == 0) return i;
        if (reading.foreign_name.empty()) reading.foreign_name = name;
        return std::nullopt;
    }

    std::optional<KeyPart> column(const std::string &name, KeyReading &reading) const {
        const std::optional<std::size_t> found = field(name, reading);
        if (!found) return std::nullopt;
        return KeyPart{KeyPartForm::Column, *found, 0};
    }

    std::optional<KeyPart> prefix(const std::string &name, std::size_t length, KeyReading &reading) const {
        const std::optional<std::size_t> found = field(trimmed(name), reading);
        if (!found || types_[*found] != 'C' || length == 0) return std::nullopt;
        return KeyPart{KeyPartForm::Prefix, *found, length};
    }

    // UPPER(F), DTOS(F), LEFT(F,n), SUBSTR(F,1,n); any other expression only has its names checked.
    std::optional<KeyPart> function(const std::string &text, KeyReading &reading) const {
        const std::size_t open = text.find('(');
        std::string function = trimmed(text.substr(0, open));
        for (char &c : function) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const bool closed = text.back() == ')';
        std::vector<std::string> arguments(1);
        for (const char c : text.substr(open + 1, closed ? text.size() - open - 2 : std::string::npos)) {
            if (c == ',') {
                arguments.emplace_back();
            } else {
                arguments.back() += c;
            }
        }
        for (std::string &argument : arguments) argument = trimmed(argument);
        const bool simple = closed && !arguments[0].empty() && is_name_start(arguments[0][0]) &&
                            arguments[0].find_first_of("()'\"") == std::string::npos;
        if (!simple) {
            check_names(text, reading);
            return std::nullopt;
        }
        if (function == "UPPER" && arguments.size() == 1) return typed(arguments[0], 'C', KeyPartForm::Upper, 0, reading);
        if (function == "DTOS" && arguments.size() == 1) return typed(arguments[0], 'D', KeyPartForm::Column, 0, reading);
        if (function == "LEFT" && arguments.size() == 2) return counted(arguments[0], arguments[1], reading);
        if ((function == "SUBSTR" || function == "SUBS") && arguments.size() == 3 && arguments[1] == "1")
            return counted(arguments[0], arguments[2], reading);
        check_names(text, reading);
        return std::nullopt;
    }

    std::optional<KeyPart> typed(const std::string &name, char type, KeyPartForm form, std::size_t length,
                                 KeyReading &reading) const {
        const std::optional<std::size_t> found = field(name, reading);
        if (!found || types_[*found] != type) return std::nullopt;
        return KeyPart{form, *found, length};
    }

    std::optional<KeyPart> counted(const std::string &name, const std::string &count, KeyReading &reading) const {
        if (count.empty() || count.size() > 4 || count.find_first_not_of("0123456789") != std::string::npos) {
            check_names(name, reading);
            return std::nullopt;
        }
        return typed(name, 'C', KeyPartForm::Prefix, std::stoul(count), reading);
    }

    // Every name of an expression that is not a function's must be a field of the table.
    void check_names(const std::string &text, KeyReading &reading) const {
        char quote = '\0';
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (quote != '\0') {
                if (text[i] == quote) quote = '\0';
                continue;
            }
            if (text[i] == '"' || text[i] == '\'') {
                quote = text[i];
                continue;
            }
            if (!is_name_start(text[i]) || (i > 0 && (is_name_character(text[i - 1]) || text[i - 1] == '.'))) continue;
            std::size_t end = i;
            while (end < text.size() && is_name_character(text[end])) ++end;
            const std::size_t next = text.find_first_not_of(' ', end);
            const bool called = next != std::string::npos && text[next] == '(';
            const bool literal = end < text.size() && text[end] == '.';  // .T., .F.
            if (!called && !literal) field(text.substr(i, end - i), reading);
            i = end;
        }
    }

    const std::vector<std::string> &names_;
    const std::vector<char> &types_;
};

}  // namespace

KeyReading read_key(const std::string &expression, const std::vector<std::string> &names,
                    const std::vector<char> &types) {
    KeyReading reading;
    const KeyReader reader(names, types);
    for (const std::string &item : key_items(expression)) reader.item(item, reading);
    if (reading.parts.empty() && reading.unsaid.empty()) reading.unsaid = expression;
    return reading;
}

}  // namespace app
