// Writes small DBF tables for the tests.
#include "tests/support/dbf_writer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "dbf/descriptor.h"

namespace testsupport {

namespace {

void put16(std::string &bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string &bytes, std::size_t at, long value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

DbfOptions dated_options() {
    DbfOptions options;
    options.year = 8;
    options.month = 12;
    options.day = 20;
    options.minute = 5;
    options.second = 9;
    return options;
}

std::string pad_value(const DbfField &field, const std::string &value) {
    const std::size_t width = static_cast<std::size_t>(field.length);
    std::string cut = value.substr(0, width);
    if (field.type == 'N' || field.type == 'F') return std::string(width - cut.size(), ' ') + cut;
    return cut + std::string(width - cut.size(), ' ');
}

std::string build_dbf(const std::vector<DbfField> &fields, const std::vector<DbfRecord> &records,
                      const DbfOptions &options) {
    const int header_length = 32 + 32 * (static_cast<int>(fields.size()) + options.empty_slots) +
                              (options.terminator ? 1 : 0) + options.extra_header_bytes;
    std::string bytes(static_cast<std::size_t>(header_length), '\0');

    // Each descriptor, then the width the engine reads from it: the records are
    // laid out by the same rules, so a fixture cannot disagree with the reader.
    std::vector<DbfField> stored = fields;
    std::size_t at = 32;
    int record_length = 1 + options.extra_record_bytes;
    for (DbfField &field : stored) {
        for (std::size_t i = 0; i < field.name.size() && i < 11; ++i) bytes[at + i] = field.name[i];
        bytes[at + 11] = field.type;
        const bool character = field.type == 'C' || field.type == 'c';
        const bool high_byte = character && !options.char_decimals;
        bytes[at + 16] = static_cast<char>(field.length & 0xFF);
        bytes[at + 17] = static_cast<char>(high_byte ? (field.length >> 8) & 0xFF : field.decimals);
        bytes[at + 18] = static_cast<char>(field.flags);
        Dbf_descriptor read;
        Dbf_descriptor_read(reinterpret_cast<const unsigned char *>(bytes.data() + at), options.char_decimals, &read);
        field.length = read.length;
        record_length += read.length;
        at += 32;
    }
    at += 32 * static_cast<std::size_t>(options.empty_slots);
    if (options.terminator) bytes[at] = '\r';

    bytes[0] = static_cast<char>(options.version);
    bytes[1] = static_cast<char>(options.year);
    bytes[2] = static_cast<char>(options.month);
    bytes[3] = static_cast<char>(options.day);
    put32(bytes, 4, options.stated_count >= 0 ? options.stated_count : static_cast<long>(records.size()));
    put16(bytes, 8, header_length);
    put16(bytes, 10, record_length);
    bytes[12] = static_cast<char>(options.minute);
    bytes[13] = static_cast<char>(options.second);
    bytes[14] = static_cast<char>(options.second);

    for (const DbfRecord &record : records) {
        std::string row(1, record.deleted ? '*' : ' ');
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string value = i < record.values.size() ? record.values[i] : std::string();
            row += pad_value(stored[i], value);
        }
        row.append(static_cast<std::size_t>(options.extra_record_bytes), ' ');
        bytes += row;
    }
    if (options.eof_byte) bytes += '\x1A';
    bytes += options.tail;
    return bytes;
}

std::string build_dbf7(const std::vector<DbfField> &fields, const std::vector<DbfRecord> &records,
                       const std::string &driver) {
    const std::string classic = build_dbf(fields, records);
    const int classic_header = 32 + 32 * static_cast<int>(fields.size()) + 1;
    const int header_length = 68 + 48 * static_cast<int>(fields.size()) + 1;
    std::string bytes = classic.substr(0, 32) + std::string(static_cast<std::size_t>(header_length - 32), '\0');
    bytes[0] = 0x04;
    bytes[8] = static_cast<char>(header_length & 0xFF);
    bytes[9] = static_cast<char>(header_length >> 8);
    bytes.replace(32, std::min<std::size_t>(driver.size(), 32), driver.substr(0, 32));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t from = 32 + 32 * i, to = 68 + 48 * i;
        bytes.replace(to, std::min<std::size_t>(fields[i].name.size(), 32), fields[i].name.substr(0, 32));
        bytes[to + 32] = classic[from + 11];
        bytes[to + 33] = classic[from + 16];
        bytes[to + 34] = classic[from + 17];
    }
    bytes[static_cast<std::size_t>(header_length) - 1] = '\r';
    return bytes + classic.substr(static_cast<std::size_t>(classic_header));
}

std::string write_dbf(const std::string &path, const std::vector<DbfField> &fields,
                      const std::vector<DbfRecord> &records, const DbfOptions &options) {
    std::string bytes = build_dbf(fields, records, options);
    write_file(path, bytes);
    return bytes;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string make_temp_dir(const std::string &prefix) {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    return pattern;
}

WorkingDirectory::WorkingDirectory(const std::string &prefix)
    : previous_(std::filesystem::current_path().string()), path_(make_temp_dir(prefix)) {
    std::filesystem::current_path(path_);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
