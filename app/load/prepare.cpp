// Table preparation: Ora_exist, Dbfstruct, Ora_creat.
#include "app/load/staging.h"
#include "app/load/prepare.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/load/column_names.h"
#include "app/load/field_types.h"
#include "app/load/identifier.h"
#include "app/load/native_types.h"
#include "app/load/split.h"
#include "dbf/dbf.h"
#include "dbf/descriptor.h"
#include "toolkit/ascii.h"
#include "toolkit/cp866.h"
#include "toolkit/hstr.h"  // SYSERR_BAD_DESCRIPTION
#include "toolkit/text.h"

namespace app {

namespace {

std::string upper_ascii(std::string text) {
    for (char &c : text) c = ascii_upper(c);
    return text;
}

constexpr const char *kBadDescription = "Ora_creat - Ошибка в описании полей!";
constexpr const char *kNoDescription = "Oracreat - Отсутствует описание полей!";
constexpr const char *kBadType = "Ora_creat - Неверный тип поля!";

std::string integer_text(int value) {
    char buffer[16];
    return ITOS(buffer, value);
}

// The field item of one descriptor, its name trimmed, with `length` (0: the descriptor's).
std::string field_item(const std::string &name, const Dbf_descriptor &field, int length) {
    std::string item = name;
    item += ",,";
    if (field.type != '\0') item += field.type;  // a NUL letter ends the text there, as it would in a C text
    item += ',';
    item += integer_text(length > 0 ? length : field.length);
    if (field.decimals != 0) {
        item += ',';
        item += integer_text(field.decimals);
    }
    item += ';';
    return item;
}

bool is_system_field(const Dbf_descriptor &field) { return Dbf_is_system_field(field.type, field.flags) != 0; }

Refusal bad_description(int field, const std::string &name) {
    return Refusal{RefusalKind::BadFieldName, kBadDescription, SYSERR_BAD_DESCRIPTION, field, name, ""};
}

// The refusal of a type the load does not take; with --all-types its text
// names the field and the type (a type byte that is not printable ASCII by
// its code, as the message is UTF-8 and the byte may be half of nothing).
Refusal bad_type(int field, const std::string &name, char type, FieldTypes types) {
    Refusal refusal{RefusalKind::BadFieldType, kBadType, SYSERR_BAD_DESCRIPTION, field, name,
                    type == '\0' ? std::string() : std::string(1, type)};
    if (types == FieldTypes::All) {
        char shown[8];
        const auto byte = static_cast<unsigned char>(type);
        if (byte > 0x20 && byte < 0x7F) {
            std::snprintf(shown, sizeof shown, "%c", type);
        } else {
            std::snprintf(shown, sizeof shown, "0x%02X", byte);
        }
        refusal.text += std::string(" Поле ") + name + ", тип " + shown;
    }
    return refusal;
}

// The column of one item's parts by its type's row, as `dialect` spells it.
std::string column(const FieldTypeRule &rule, const std::vector<std::string> &parts, const ado::Dialect &dialect) {
    std::string text = rule.column;
    if (rule.length != ColumnLength::Fixed) {
        text += parts.size() >= 4 ? parts[3] : "10";
        if (rule.length == ColumnLength::ItemAndDecimals && parts.size() >= 5) text += "," + parts[4];
        text += ")";
    }
    return dialect.column_type(text);
}

}  // namespace

void Run_statement(ado::TADOQuery &query, const std::string &statement) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(statement);
    query.ExecSQL();
    query.Close();
}

int Ora_exist(const std::string &name, ado::TADOQuery &query) {
    query.Close();
    query.SQL.Clear();
    std::string upper = name;
    RTRIM(upper.data());
    UPPER866(upper.data());
    upper.resize(std::strlen(upper.c_str()));
    query.SQL.Add(query.dialect().existence_query(upper));
    query.Open();
    const bool at_end = query.Eof();
    query.Close();
    return at_end ? 0 : 1;
}

std::optional<Refusal> field_description(const TableStructure &table, std::optional<std::string> &description,
                                         FieldRenaming *renaming, FieldTypes types,
                                         const std::set<std::string> &unnamable, const std::vector<int> &widened) {
    description.reset();
    if (!table.reached(DBF_READ_DESCRIPTORS)) return table.refusal();
    // The fields that are columns, counted from 0: with --all-types not the writer's system fields.
    std::vector<int> fields;
    std::vector<std::string> columns;
    for (int i = 0; i < table.field_count(); ++i) {
        if (types == FieldTypes::All && is_system_field(table.field(i))) continue;
        fields.push_back(i);
        columns.push_back(table.field_name(i));
    }
    if (renaming != nullptr) {
        const std::vector<std::string> names = columns;
        std::vector<std::string> read;
        for (const std::string &name : names) read.push_back(name_as_cp866(name, renaming->code_page));
        columns = loadable_names(read, renaming->max_length, unnamable);
        renaming->renamed = renamed_fields(names, columns);
    }
    // Checked on the name itself: a ";" or "," inside would otherwise split
    // the description into other columns than the file has. A name repeated
    // ignoring letter case would be refused by the server, after the drop.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!is_plain_identifier(columns[i]) || unnamable.count(upper_ascii(columns[i])) != 0) {
            Refusal refusal = bad_description(fields[i] + 1, columns[i]);
            refusal.system_field = is_system_field(table.field(fields[i]));
            return refusal;
        }
    }
    if (const std::optional<std::size_t> repeated = first_repeated_name(columns))
        return bad_description(fields[*repeated] + 1, columns[*repeated]);
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto field = static_cast<std::size_t>(fields[i]);
        text += field_item(columns[i], table.field(fields[i]), field < widened.size() ? widened[field] : 0);
    }
    if (!text.empty()) description = text;
    return std::nullopt;
}

std::optional<std::string> Dbfstruct(const std::string &file_name, FieldRenaming *renaming) {
    // The part before the first ".", as TOKEN cuts it, then ".dbf".
    const std::string file = file_name.substr(0, file_name.find('.')) + ".dbf";
    if (!FEXIST(file.c_str())) return std::nullopt;
    const TableStructure table(file);
    std::optional<std::string> description;
    if (const std::optional<Refusal> refusal = field_description(table, description, renaming)) end_with(*refusal);
    return description;
}

std::optional<Refusal> try_create_statement(const std::string &name, const std::optional<std::string> &description,
                                            FieldTypes types, std::string &statement, const ado::Dialect &dialect,
                                            bool native) {
    const std::vector<std::string> items = description ? split_items(*description, ';')
                                                       : std::vector<std::string>{};
    if (items.empty()) return Refusal{RefusalKind::NoFields, kNoDescription, SYSERR_BAD_DESCRIPTION};

    statement = "CREATE TABLE " + dialect.name(name) + " (";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int field = static_cast<int>(i) + 1;
        const std::vector<std::string> parts = split_items(items[i], ',');
        if (parts.empty() || !is_plain_identifier(parts[0])) return bad_description(field, parts.empty() ? "" : parts[0]);
        statement += dialect.name(parts[0]);
        if (parts.size() < 3) {
            statement += dialect.column_type(" VARCHAR(10)");
        } else {
            const char type = parts[2].empty() ? '\0' : parts[2][0];
            const FieldTypeRule *rule = field_type_rule(type, types);
            if (rule == nullptr) return bad_type(field, parts[0], type, types);
            const std::optional<std::string> own = native ? native_column(*rule, parts, dialect.name(parts[0]), dialect) : std::nullopt;
            statement += own ? *own : column(*rule, parts, dialect);
        }
        if (i + 1 < items.size()) statement += ',';
    }
    statement += " )";
    return std::nullopt;
}

std::string Ora_creat_statement(const std::string &name, const std::optional<std::string> &description,
                                FieldTypes types, const ado::Dialect &dialect) {
    std::string statement;
    if (const std::optional<Refusal> refusal = try_create_statement(name, description, types, statement, dialect))
        end_with(*refusal);
    return statement;
}

std::optional<Refusal> check_create(const TableStructure &table, const std::string &target, FieldTypes types,
                                    CreateStatement &create, const ado::Dialect &dialect, FieldRenaming *renaming,
                                    const std::vector<int> &widened, bool native) {
    std::optional<std::string> description;
    if (std::optional<Refusal> refusal =
            field_description(table, description, renaming, types, dialect.unnamable_columns(), widened))
        return refusal;
    if (std::optional<Refusal> refusal =
            try_create_statement(target, description, types, create.statement, dialect, native))
        return refusal;
    try_create_statement(quoted_name(staging_tables(target).staging), description, types, create.staging_statement,
                         dialect, native);
    if (table.refusal()) return table.refusal();
    create.columns.clear();
    for (const std::string &item : split_items(*description, ';')) create.columns.push_back(split_items(item, ',')[0]);
    return std::nullopt;
}

void Ora_creat(const std::string &name, const std::optional<std::string> &description,
               ado::TADOQuery &query) {
    Run_statement(query, Ora_creat_statement(name, description, FieldTypes::CharacterNumericDate, query.dialect()));
}

}  // namespace app
