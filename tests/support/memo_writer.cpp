// Writes small memo files for the tests.
#include "tests/support/memo_writer.h"

namespace testsupport {

namespace {

void pad_to(std::string &bytes, std::size_t block_size) {
    bytes.append((block_size - bytes.size() % block_size) % block_size, '\0');
}

void put_le32(std::string &bytes, std::size_t at, unsigned value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_be32(std::string &bytes, std::size_t at, unsigned value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
}

}  // namespace

MemoFile build_dbt3(const std::vector<std::string> &texts) {
    MemoFile file;
    file.bytes.assign(512, '\0');
    for (const std::string &text : texts) {
        file.blocks.push_back(static_cast<int>(file.bytes.size() / 512));
        file.bytes += text;
        file.bytes += "\x1A\x1A";
        pad_to(file.bytes, 512);
    }
    put_le32(file.bytes, 0, static_cast<unsigned>(file.bytes.size() / 512));
    return file;
}

MemoFile build_dbt4(const std::vector<std::string> &texts, int block_size) {
    const std::size_t size = static_cast<std::size_t>(block_size);
    MemoFile file;
    file.bytes.assign(size > 512 ? size : 512, '\0');
    pad_to(file.bytes, size);
    file.bytes[20] = static_cast<char>(block_size & 0xFF);
    file.bytes[21] = static_cast<char>((block_size >> 8) & 0xFF);
    for (const std::string &text : texts) {
        file.blocks.push_back(static_cast<int>(file.bytes.size() / size));
        const std::size_t at = file.bytes.size();
        file.bytes += std::string("\xFF\xFF\x08\x00\0\0\0\0", 8);
        put_le32(file.bytes, at + 4, static_cast<unsigned>(text.size() + 8));
        file.bytes += text;
        pad_to(file.bytes, size);
    }
    put_le32(file.bytes, 0, static_cast<unsigned>(file.bytes.size() / size));
    return file;
}

MemoFile build_fpt(const std::vector<FptMemo> &memos, int block_size) {
    const std::size_t size = static_cast<std::size_t>(block_size);
    MemoFile file;
    file.bytes.assign(512, '\0');
    pad_to(file.bytes, size);
    file.bytes[6] = static_cast<char>((block_size >> 8) & 0xFF);
    file.bytes[7] = static_cast<char>(block_size & 0xFF);
    for (const FptMemo &memo : memos) {
        file.blocks.push_back(static_cast<int>(file.bytes.size() / size));
        const std::size_t at = file.bytes.size();
        file.bytes.append(8, '\0');
        put_be32(file.bytes, at, static_cast<unsigned>(memo.type));
        put_be32(file.bytes, at + 4, static_cast<unsigned>(memo.bytes.size()));
        file.bytes += memo.bytes;
        pad_to(file.bytes, size);
    }
    put_be32(file.bytes, 0, static_cast<unsigned>(file.bytes.size() / size));
    return file;
}

std::string memo_pointer(int block) {
    const std::string digits = block == 0 ? std::string() : std::to_string(block);
    return std::string(10 - digits.size(), ' ') + digits;
}

}  // namespace testsupport
