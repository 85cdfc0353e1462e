// Table preparation: Ora_exist, Dbfstruct, Ora_creat.
#include "app/load/prepare.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/load/column_names.h"
#include "app/load/identifier.h"
#include "app/load/split.h"
#include "dbf/dbf.h"
#include "dbf/descriptor.h"
#include "toolkit/cp866.h"
#include "toolkit/hstr.h"  // SYSERR
#include "toolkit/text.h"

namespace app {

namespace {

std::string integer_text(int value) {
    char buffer[16];
    return ITOS(buffer, value);
}

// The trimmed name of a descriptor read by the table engine's rules.
std::string field_name(const Dbf_descriptor &field) {
    char name[sizeof field.name];
    std::memcpy(name, field.name, sizeof name);
    ALLTRIM(name);
    return name;
}

// The field item of one descriptor, under the column name `column`.
std::string field_item(const Dbf_descriptor &field, const std::string &column) {
    std::string item = column;
    item += ",,";
    if (field.type != '\0') item += field.type;  // a NUL letter ends the text there, as it would in a C text
    item += ',';
    item += integer_text(field.length);
    if (field.decimals != 0) {
        item += ',';
        item += integer_text(field.decimals);
    }
    item += ';';
    return item;
}

// The column of the types only --all-types takes; any other type is refused naming the field.
std::string further_column_type(const std::string &field, char type, const ado::Dialect &dialect) {
    if (type == 'L') return " CHAR(1)";
    if (type == 'M') return dialect.long_text_type();
    if (type == 'T') return dialect.number_type("14");
    if (type == 'I') return dialect.number_type("11");  // a signed 32-bit value has up to 10 digits and its sign
    // A type byte that is not printable ASCII is shown by its code, as the
    // message is UTF-8 and the byte may be half of nothing.
    char shown[8];
    const auto byte = static_cast<unsigned char>(type);
    if (byte > 0x20 && byte < 0x7F) {
        std::snprintf(shown, sizeof shown, "%c", type);
    } else {
        std::snprintf(shown, sizeof shown, "0x%02X", byte);
    }
    SYSERR(("Ora_creat - Неверный тип поля! Поле " + field + ", тип " + shown).c_str(), SYSERR_BAD_DESCRIPTION);
}

struct Heap_block_free {
    void operator()(unsigned char *block) const { Heap_free(block); }
};

// Closes the file handle however Dbfstruct leaves.
class Handle {
public:
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle() {
        if (fd_ >= 0) close(fd_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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

std::optional<std::string> Dbfstruct(const std::string &file_name, FieldRenaming *renaming, FieldTypes types) {
    // The part before the first ".", as TOKEN cuts it, then ".dbf".
    const std::string file = file_name.substr(0, file_name.find('.')) + ".dbf";
    if (!FEXIST(file.c_str())) return std::nullopt;

    unsigned char read_only = 0;
    Handle handle(Dbf_open_file(file.c_str(), &read_only));

    Dbf_header header;
    int count = 0;
    const std::unique_ptr<unsigned char, Heap_block_free> raw(Dbf_read_descriptors(handle.get(), &header, &count));
    const int short_char = Dbf_short_char_lengths(raw.get(), count,
                                                  static_cast<uint16_t>(header.record_length));
    std::vector<Dbf_descriptor> fields(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Dbf_descriptor_read(raw.get() + static_cast<std::ptrdiff_t>(i) * DBF_DESCRIPTOR_SIZE, short_char,
                            &fields[static_cast<std::size_t>(i)]);
    }
    if (types == FieldTypes::All) {
        std::erase_if(fields,
                      [](const Dbf_descriptor &field) { return Dbf_is_system_field(field.type, field.flags) != 0; });
    }
    std::vector<std::string> names;
    for (const Dbf_descriptor &field : fields) names.push_back(field_name(field));
    std::vector<std::string> columns = names;
    if (renaming != nullptr) {
        columns = loadable_names(names, renaming->max_length);
        renaming->renamed = renamed_fields(names, columns);
    }
    // Checked on the name itself: a ";" or "," inside would otherwise split
    // the description into other columns than the file has. A name repeated
    // ignoring letter case would be refused by the server, after the drop.
    for (const std::string &column : columns) {
        if (!is_plain_identifier(column)) SYSERR("Ora_creat - Ошибка в описании полей!", SYSERR_BAD_DESCRIPTION);
    }
    if (first_repeated_name(columns)) SYSERR("Ora_creat - Ошибка в описании полей!", SYSERR_BAD_DESCRIPTION);

    std::string description;
    for (std::size_t i = 0; i < fields.size(); ++i) description += field_item(fields[i], columns[i]);
    if (description.empty()) return std::nullopt;
    return description;
}

std::string Ora_creat_statement(const std::string &name, const std::optional<std::string> &description,
                                FieldTypes types, const ado::Dialect &dialect) {
    const std::vector<std::string> items = description ? split_items(*description, ';')
                                                       : std::vector<std::string>{};
    if (items.empty()) SYSERR("Oracreat - Отсутствует описание полей!", SYSERR_BAD_DESCRIPTION);

    std::string statement = "CREATE TABLE " + dialect.name(name) + " (";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::vector<std::string> parts = split_items(items[i], ',');
        if (parts.empty() || !is_plain_identifier(parts[0])) {
            SYSERR("Ora_creat - Ошибка в описании полей!", SYSERR_BAD_DESCRIPTION);
        }
        statement += dialect.name(parts[0]);

        const std::string length = parts.size() >= 4 ? parts[3] : "10";
        if (parts.size() < 3) {
            statement += dialect.character_type("10");
        } else {
            const char type = parts[2].empty() ? '\0' : parts[2][0];
            if (type == 'C') {
                statement += dialect.character_type(length);
            } else if (type == 'N' || (types == FieldTypes::All && type == 'F')) {
                statement += dialect.number_type(length, parts.size() >= 5 ? std::optional<std::string_view>(parts[4]) : std::nullopt);
            } else if (type == 'D') {
                statement += dialect.number_type(length);
            } else if (types == FieldTypes::All) {
                statement += further_column_type(parts[0], type, dialect);
            } else {
                SYSERR("Ora_creat - Неверный тип поля!", SYSERR_BAD_DESCRIPTION);
            }
        }
        if (i + 1 < items.size()) statement += ',';
    }
    statement += " )";
    return statement;
}

void Ora_creat(const std::string &name, const std::optional<std::string> &description,
               ado::TADOQuery &query) {
    Run_statement(query, Ora_creat_statement(name, description, FieldTypes::Specified, query.dialect()));
}

}  // namespace app
