// Header facts, code-page names and the reasons of field refusals.
#include "app/cli/table_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/cli/cp866.h"
#include "app/load/identifier.h"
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

constexpr const char *kLoadableTypes = "CND";
constexpr int kMaxHeaderLength = 32767;  // the table library's limit

std::string hex_byte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

}  // namespace

std::optional<HeaderFacts> read_header_facts(const std::string &path) {
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return std::nullopt;
    unsigned char header[32];
    struct stat facts {};
    const bool read_all = read(handle, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                          fstat(handle, &facts) == 0;
    close(handle);
    if (!read_all) return std::nullopt;
    HeaderFacts result;
    result.version = header[0];
    result.code_page = header[29];
    result.stated_count = static_cast<std::int64_t>(static_cast<std::uint32_t>(
        header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<std::uint32_t>(header[7]) << 24)));
    result.header_length = static_cast<std::int16_t>(header[8] | (header[9] << 8));
    result.record_length = static_cast<std::int16_t>(header[10] | (header[11] << 8));
    result.size = facts.st_size;
    return result;
}

std::optional<std::string> code_page_name(unsigned char byte) {
    for (const CodePage &page : kCodePages) {
        if (page.byte == byte) return page.name;
    }
    return std::nullopt;
}

std::string code_page_warning(const std::string &file, const HeaderFacts &facts) {
    const std::optional<std::string> name = code_page_name(facts.code_page);
    if (!name || *name == "cp866") return "";
    return file + ": the header names the code page " + *name + " (byte " + hex_byte(facts.code_page) +
           "); its text is read as cp866";
}

std::optional<std::vector<FieldFacts>> read_fields(const std::string &path) {
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return std::nullopt;
    unsigned char header[32];
    std::vector<unsigned char> raw;
    bool whole = read(handle, header, sizeof header) == static_cast<ssize_t>(sizeof header);
    const int header_length = header[8] | (header[9] << 8);
    const int slots = whole && header_length <= kMaxHeaderLength ? header_length / DBF_DESCRIPTOR_SIZE - 1 : 0;
    for (int i = 0; whole && i < slots; ++i) {
        unsigned char slot[DBF_DESCRIPTOR_SIZE];
        const ssize_t got = read(handle, slot, sizeof slot);
        if (got >= 1 && Dbf_is_terminator(slot)) break;
        whole = got == DBF_DESCRIPTOR_SIZE;
        raw.insert(raw.end(), slot, slot + sizeof slot);
    }
    close(handle);
    if (!whole || header_length > kMaxHeaderLength) return std::nullopt;

    const int count = static_cast<int>(raw.size()) / DBF_DESCRIPTOR_SIZE;
    const int record_length = header[10] | (header[11] << 8);
    const int short_char = Dbf_short_char_lengths(raw.data(), count, record_length);
    std::vector<FieldFacts> fields;
    for (int i = 0; i < count; ++i) {
        Dbf_descriptor descriptor;
        Dbf_descriptor_read(raw.data() + static_cast<std::ptrdiff_t>(i) * DBF_DESCRIPTOR_SIZE, short_char, &descriptor);
        ALLTRIM(descriptor.name);
        FieldFacts field;
        field.name = descriptor.name;
        if (descriptor.type != '\0') field.type = std::string(1, descriptor.type);
        field.length = std::to_string(descriptor.length);
        if (descriptor.decimals != 0) field.decimals = std::to_string(descriptor.decimals);
        fields.push_back(field);
    }
    return fields;
}

std::string table_file(const std::string &name) {
    Hstr found = nullptr;
    std::string file = FFIND((name + ".dbf").c_str(), &found);
    STRFREE(&found);
    return file;
}

std::string refusal_detail(const std::string &file, const std::string &box_text,
                           const std::optional<std::vector<FieldFacts>> &read) {
    if (box_text == "Oracreat - Отсутствует описание полей!") return file + ": the header describes no fields";
    if (!read) return "";
    const std::vector<FieldFacts> &fields = *read;
    if (box_text == "Ora_creat - Неверный тип поля!") {
        for (const FieldFacts &field : fields) {
            const bool loadable = field.type.size() == 1 && std::strchr(kLoadableTypes, field.type[0]) != nullptr;
            if (!loadable && is_plain_identifier(field.name)) {
                // The types --all-types takes: the refusal says how to load them.
                const bool with_all_types = field.type.size() == 1 && std::strchr("LMFTI", field.type[0]) != nullptr;
                return file + ": field " + field.name + " has type " +
                       (field.type.empty() ? "(none)" : shown_cp866(field.type)) +
                       "; loadable types are C, N and D" +
                       (with_all_types ? std::string(" (--all-types also loads L, M, F, T and I)") : std::string());
            }
        }
    }
    if (box_text == "Ora_creat - Ошибка в описании полей!") {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (is_plain_identifier(fields[i].name)) continue;
            if (fields[i].name.empty()) return file + ": field " + std::to_string(i + 1) + " has no name";
            return file + ": field name \"" + shown_cp866(fields[i].name) +
                   "\" is not a plain identifier (a Latin letter, then Latin letters, digits, _, $ or #)";
        }
    }
    return "";
}

}  // namespace app
