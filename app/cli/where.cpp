// Checking --where conditions before the load installs them as the table's filter.
#include "app/cli/where.h"

#include "app/cli/cp866.h"
#include "app/load/code_page_text.h"
#include "app/load/insert_statement.h"
#include "app/load/load_options.h"
#include "app/load/split.h"
#include "toolkit/cp866.h"
#include "toolkit/text.h"

namespace app {

namespace {

struct Condition {
    std::string name;
    std::string op;
    std::string value;
};

// Splits at the first operator, as the filter scans for it; nothing without one.
std::optional<Condition> parse_condition(const std::string &text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        std::size_t length = 1;
        if (c == '!' && next == '=') {
            length = 2;
        } else if ((c == '>' || c == '<') && next == '=') {
            length = 2;
        } else if (c != '=' && c != '>' && c != '<' && c != '{') {
            continue;
        }
        return Condition{text.substr(0, i), text.substr(i, length), text.substr(i + length)};
    }
    return std::nullopt;
}

std::string trimmed(std::string text) {
    ALLTRIM(text.data());
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

std::string field_list(const std::vector<FieldFacts> &fields) {
    std::string list;
    for (const FieldFacts &field : fields) list += (list.empty() ? "" : ", ") + shown_cp866(field.name);
    return list;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

bool is_quoted(const std::string &value) {
    return value.size() >= 2 && is_quote(value.front()) && value.back() == value.front();
}

// What makes a condition read as something else than it seems, with the hint
// of the syntax; empty when it has none. The filter takes a blank beside the
// operator, quotes or a second operator as part of the name or the value,
// which then matches no record.
std::string misleading_form(const Condition &condition) {
    const std::string &name = condition.name, &value = condition.value;
    const std::string bare = trimmed(name) + condition.op + trimmed(value);
    if ((!name.empty() && name.back() == ' ') || (!value.empty() && value.front() == ' '))
        return "has blanks around its operator; write it without them: " + shown_cp866(bare);
    if (is_quoted(value)) {
        return "puts its value in quotes, which the filter would look for too; write the value bare: " +
               shown_cp866(trimmed(name) + condition.op + value.substr(1, value.size() - 2));
    }
    if (!value.empty() && std::string("=<>").find(value.front()) != std::string::npos) {
        return "has two operators (\"" + condition.op + value.front() +
               "\"); a condition is a name, one of the operators =, !=, >, >=, <, <= and {, and the value";
    }
    return "";
}

// The reason the filter cannot read the condition; empty when it can.
std::string condition_error(const std::string &text, const std::vector<FieldFacts> &fields) {
    const std::optional<Condition> condition = parse_condition(trimmed(text));
    if (!condition) return "has no operator (=, !=, >, >=, <, <= or {)";
    const std::string name = trimmed(condition->name);
    if (name.empty()) return "names no field";
    const std::string misleading = misleading_form(*condition);
    if (!misleading.empty()) return misleading;
    bool numeric = condition->op != "=" && condition->op != "!=" && condition->op != "{";
    if (SZCMP(name.c_str(), "RECNO") == 0) {
        numeric = true;  // even "{" compares the record number as a number
    } else {
        const FieldFacts *found = nullptr;
        for (const FieldFacts &field : fields) {
            if (found == nullptr && SZCMP(field.name.c_str(), name.c_str()) == 0) found = &field;
        }
        if (found == nullptr) return "names no field of the table (its fields: " + field_list(fields) + ")";
        if (found->type == "N" && condition->op != "{") numeric = true;
    }
    if (numeric && !is_plain_number(trimmed(condition->value))) return "compares with a value that is not a number";
    return "";
}

}  // namespace

std::optional<std::string> checked_filter(const std::string &where, const std::vector<FieldFacts> &fields,
                                          std::string &error, CodePageText *code_page) {
    const std::optional<std::string> items = code_page != nullptr ? code_page->from_utf8(where) : utf8_to_cp866(where);
    if (!items) {
        error = "--where: the condition holds a character that " +
                (code_page != nullptr ? code_page->name() : std::string("cp866")) + " does not have";
        return std::nullopt;
    }
    for (const std::string &item : split_items(*items + kFilterSeparator, kFilterSeparator)) {
        if (trimmed(item).empty()) {
            error = "--where: an empty item (between two \"|\" or at an end)";
            return std::nullopt;
        }
        if (trimmed(item)[0] == '*') {
            error = "--where: record tests (an item beginning with \"*\") are not available here";
            return std::nullopt;
        }
        for (const std::string &condition : split_items(item + "&", '&')) {
            const std::string reason = trimmed(condition).empty() ? "is empty" : condition_error(condition, fields);
            if (!reason.empty()) {
                error = "--where: the condition \"" + shown_cp866(trimmed(condition)) + "\" " + reason;
                return std::nullopt;
            }
        }
    }
    return *items;
}

}  // namespace app
