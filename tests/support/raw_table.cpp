// An independent reading of a table file's raw bytes.
#include "tests/support/raw_table.h"

#include <algorithm>
#include <filesystem>

#include "tests/support/dbf_writer.h"

namespace testsupport {

namespace {

std::uint32_t little(const std::string &bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint32_t big(const std::string &bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

bool is_foxpro(unsigned char version) { return (version >= 0x30 && version <= 0x32) || version == 0xF5 || version == 0xFB; }

// The file beside `path` with `extension`, in any letter case; empty when none.
std::string companion(const std::string &path, const std::string &extension) {
    const std::filesystem::path table(path);
    std::string stem = table.stem().string();
    std::transform(stem.begin(), stem.end(), stem.begin(), ::tolower);
    for (const auto &entry : std::filesystem::directory_iterator(table.parent_path().empty() ? "." : table.parent_path())) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name == stem + extension) return read_file(entry.path().string());
    }
    return "";
}

}  // namespace

std::optional<RawTable> read_raw_table(const std::string &path) {
    const std::string bytes = read_file(path);
    if (bytes.size() < 32) return std::nullopt;
    RawTable table;
    table.version = static_cast<unsigned char>(bytes[0]);
    const std::size_t header_length = little(bytes, 8, 2), record_length = little(bytes, 10, 2);
    const bool level7 = table.version == 0x04 || table.version == 0x8C;
    const std::size_t first = level7 ? 68 : 32, width = level7 ? 48 : 32;
    std::size_t used = 1;
    for (std::size_t at = first; at + width <= header_length && bytes[at] != '\r'; at += width) {
        RawField field;
        const std::size_t name_width = level7 ? 32 : 11;
        field.name = bytes.substr(at, name_width).substr(0, bytes.substr(at, name_width).find('\0'));
        const std::size_t type_at = level7 ? at + 32 : at + 11;
        field.type = bytes[type_at];
        field.length = static_cast<unsigned char>(bytes[type_at + (level7 ? 1 : 5)]);
        field.decimals = static_cast<unsigned char>(bytes[type_at + (level7 ? 2 : 6)]);
        if (!level7) field.flags = static_cast<unsigned char>(bytes[at + 18]);
        // A character field's length takes both bytes, unless the record is only as long as the low ones.
        if ((field.type == 'C' || field.type == 'c') && !level7) field.length += field.decimals << 8, field.decimals = 0;
        table.fields.push_back(field);
        used += static_cast<std::size_t>(field.length);
    }
    if (used != record_length) {
        // Writers that keep a character field's decimals in byte 17: the low bytes alone fill the record.
        used = 1;
        for (RawField &field : table.fields) {
            if (field.type == 'C' || field.type == 'c') field.length &= 0xFF;
            used += static_cast<std::size_t>(field.length);
        }
    }
    if (record_length == 0 || used > record_length || header_length > bytes.size()) return std::nullopt;
    // The records the header states, whatever their first byte; after them the
    // slots that begin as records do (writers that never update the count).
    const std::uint32_t stated = little(bytes, 4, 4);
    std::uint32_t slot = 0;
    for (std::size_t at = header_length; at + record_length <= bytes.size(); at += record_length, ++slot) {
        if (slot >= stated && bytes[at] != ' ' && bytes[at] != '*') break;
        if (bytes[at] == '*') continue;
        std::vector<std::string> values;
        std::size_t offset = at + 1;
        for (const RawField &field : table.fields) {
            values.push_back(bytes.substr(offset, static_cast<std::size_t>(field.length)));
            offset += static_cast<std::size_t>(field.length);
        }
        table.records.push_back(values);
    }
    table.memo = companion(path, is_foxpro(table.version) ? ".fpt" : ".dbt");
    return table;
}

std::optional<std::string> raw_memo(const RawTable &table, const std::string &pointer) {
    std::uint32_t block = 0;
    if (pointer.size() == 4) {
        block = little(pointer, 0, 4);
    } else {
        const std::size_t digit = pointer.find_first_not_of(' ');
        if (digit == std::string::npos) return std::nullopt;
        block = static_cast<std::uint32_t>(std::stoul(pointer.substr(digit)));
    }
    if (block == 0) return std::nullopt;
    const std::string &memo = table.memo;
    if (is_foxpro(table.version)) {
        const std::size_t at = static_cast<std::size_t>(block) * ((static_cast<unsigned char>(memo[6]) << 8) | static_cast<unsigned char>(memo[7]));
        return memo.substr(at + 8, big(memo, at + 4));
    }
    std::size_t size = table.version == 0x8B ? little(memo, 20, 2) : 512;
    if (size == 0) size = 512;
    const std::size_t at = static_cast<std::size_t>(block) * size;
    if (memo.compare(at, 4, std::string("\xFF\xFF\x08\x00", 4)) == 0) return memo.substr(at + 8, little(memo, at + 4, 4) - 8);
    return memo.substr(at, memo.find('\x1A', at) - at);
}

}  // namespace testsupport
