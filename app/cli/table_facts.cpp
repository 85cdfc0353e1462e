// Header facts, code-page names and the reasons of field refusals.
#include "app/cli/table_facts.h"

#include <cstdio>

#include "app/cli/cp866.h"
#include "app/load/field_types.h"
#include "app/load/identifier.h"
#include "app/load/workflow_folder.h"
#include "dbf/descriptor.h"
#include "toolkit/hstr.h"
#include "toolkit/text.h"

namespace app {

namespace {

struct CodePage {
    unsigned char byte;
    const char *name;
};

// The language-driver marks of dBASE and its successors.
constexpr CodePage kCodePages[] = {
    {0x01, "cp437"},  {0x02, "cp850"},  {0x03, "cp1252"}, {0x04, "mac-roman"}, {0x08, "cp865"},
    {0x09, "cp437"},  {0x0A, "cp850"},  {0x0B, "cp437"},  {0x0D, "cp437"},  {0x0E, "cp850"},
    {0x0F, "cp437"},  {0x10, "cp850"},  {0x11, "cp437"},  {0x12, "cp850"},  {0x13, "cp932"},
    {0x14, "cp850"},  {0x15, "cp437"},  {0x16, "cp850"},  {0x17, "cp865"},  {0x18, "cp437"},
    {0x19, "cp437"},  {0x1A, "cp850"},  {0x1B, "cp437"},  {0x1C, "cp863"},  {0x1D, "cp850"},
    {0x1F, "cp852"},  {0x22, "cp852"},  {0x23, "cp852"},  {0x24, "cp860"},  {0x25, "cp850"},
    {0x26, "cp866"},  {0x37, "cp850"},  {0x40, "cp852"},  {0x4D, "cp936"},  {0x4E, "cp949"},
    {0x4F, "cp950"},  {0x50, "cp874"},  {0x57, "cp1252"}, {0x58, "cp1252"}, {0x59, "cp1252"},
    {0x64, "cp852"},  {0x65, "cp866"},  {0x66, "cp865"},  {0x67, "cp861"},  {0x6A, "cp737"},
    {0x6B, "cp857"},  {0x6C, "cp863"},  {0x78, "cp950"},  {0x79, "cp949"},  {0x7A, "cp936"},
    {0x7B, "cp932"},  {0x7C, "cp874"},  {0x7D, "cp1255"}, {0x7E, "cp1256"}, {0x86, "cp737"},
    {0x87, "cp852"},  {0x88, "cp857"},  {0x96, "mac-cyrillic"}, {0x97, "mac-latin2"},
    {0x98, "mac-greek"}, {0xC8, "cp1250"}, {0xC9, "cp1251"}, {0xCA, "cp1254"}, {0xCB, "cp1253"},
    {0xCC, "cp1257"},
};

}  // namespace

std::string hex_byte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::optional<HeaderFacts> header_facts(const TableStructure &table) {
    if (!table.reached(DBF_READ_HEADER)) return std::nullopt;
    const Dbf_structure &read = table.read();
    HeaderFacts result;
    result.version = read.header.version;
    result.code_page = read.header.rest[29 - 15];  // rest begins at byte 15
    result.stated_count = static_cast<std::uint32_t>(read.header.count);
    result.header_length = read.header.header_length;
    result.record_length = read.header.record_length;
    result.size = read.size;
    result.language_driver = read.language_driver;
    return result;
}

std::optional<std::string> driver_code_page(const std::string &driver) {
    if (driver.compare(0, 5, "DBWIN") == 0) return "cp1252";
    static const char *const dos[] = {"437", "850", "852", "857", "860", "861", "863", "865", "866"};
    for (const char *number : dos) {
        if (driver.compare(0, 2, "DB") == 0 && driver.compare(2, 3, number) == 0) return "cp" + std::string(number);
    }
    return std::nullopt;
}

std::optional<std::string> code_page_name(unsigned char byte) {
    for (const CodePage &page : kCodePages) {
        if (page.byte == byte) return page.name;
    }
    return std::nullopt;
}

std::string code_page_warning(const std::string &file, const HeaderFacts &facts) {
    const std::optional<std::string> driven = driver_code_page(facts.language_driver);
    if (facts.code_page == 0 && driven && *driven != "cp866")
        return file + ": the language driver " + facts.language_driver + " names the code page " + *driven +
               "; its text is read as cp866";
    const std::optional<std::string> name = code_page_name(facts.code_page);
    if (!name || *name == "cp866") return "";
    return file + ": the header names the code page " + *name + " (byte " + hex_byte(facts.code_page) +
           "); its text is read as cp866";
}

std::optional<std::vector<FieldFacts>> field_facts(const TableStructure &table) {
    if (!table.reached(DBF_READ_DESCRIPTORS)) return std::nullopt;
    std::vector<FieldFacts> fields;
    for (int i = 0; i < table.field_count(); ++i) {
        const Dbf_descriptor &descriptor = table.field(i);
        FieldFacts field;
        field.name = table.field_name(i);
        if (descriptor.type != '\0') field.type = std::string(1, descriptor.type);
        field.length = std::to_string(descriptor.length);
        if (descriptor.decimals != 0) field.decimals = std::to_string(descriptor.decimals);
        field.system = Dbf_is_system_field(descriptor.type, descriptor.flags) != 0;
        fields.push_back(field);
    }
    return fields;
}

std::optional<HeaderFacts> read_header_facts(const std::string &path) {
    return header_facts(TableStructure(TableStructure::File{path}));
}

std::optional<std::vector<FieldFacts>> read_fields(const std::string &path) {
    return field_facts(TableStructure(TableStructure::File{path}));
}

std::string table_file(const std::string &name) {
    Hstr found = nullptr;
    std::string file = FFIND((name + ".dbf").c_str(), &found);
    STRFREE(&found);
    return file;
}

void read_input_structure(const CliInput &input, std::optional<TableStructure> &table) {
    if (input.name.find('.') != std::string::npos) {
        table.emplace(TableStructure::File{input.is_path ? input.file : table_file(input.name)});
        return;
    }
    WorkflowFolder in_folder(input.folder);
    table.emplace(input.name);
}

namespace {

// For a type --all-types takes: " (--all-types also loads L, M, F, ...)"; else nothing.
std::string all_types_hint(const std::string &type) {
    if (type.size() != 1 || field_type_rule(type[0], FieldTypes::All) == nullptr) return "";
    std::vector<char> further;
    for (const FieldTypeRule &rule : field_type_rules())
        if (!rule.by_default) further.push_back(rule.letter);
    std::string letters;
    for (std::size_t i = 0; i < further.size(); ++i)
        letters += (i == 0 ? "" : i + 1 == further.size() ? " and " : ", ") + std::string(1, further[i]);
    return " (--all-types also loads " + letters + ")";
}

}  // namespace

std::string refusal_detail(const std::string &file, const Refusal &refusal, FieldTypes types,
                           const std::string &code_page) {
    switch (refusal.kind) {
    case RefusalKind::NoFields:
        return file + ": the header describes no fields";
    case RefusalKind::BadFieldType:
        if (types == FieldTypes::All) return "";  // the box names the field itself
        return file + ": field " + refusal.field_name + " has type " +
               (refusal.field_type.empty() ? "(none)" : shown_cp866(refusal.field_type)) + "; loadable types are " +
               default_type_letters() + all_types_hint(refusal.field_type);
    case RefusalKind::BadFieldName:
        if (refusal.field_name.empty()) return file + ": field " + std::to_string(refusal.field) + " has no name";
        if (refusal.system_field)
            return file + ": field " + refusal.field_name + " is a system field of its writer, no column;"
                   " --all-types leaves it out";
        if (is_plain_identifier(refusal.field_name))
            return file + ": field " + std::to_string(refusal.field) + " (" + refusal.field_name +
                   ") has the name of an earlier field ignoring letter case, as servers compare column names;"
                   " --rename-fields loads it under another name";
        return file + ": field name \"" + shown_name(refusal.field_name, code_page) +
               "\" is not a plain identifier (a Latin letter, then Latin letters, digits, _, $ or #);"
               " --rename-fields loads it under another name";
    case RefusalKind::NotATable:
        return file + ": not a DBF table (its first bytes are no table header)";
    case RefusalKind::FlagShip:
        return file + ": a FlagShip table (version byte 0xFB) whose header the table library cannot read";
    default:
        return "";
    }
}

}  // namespace app
