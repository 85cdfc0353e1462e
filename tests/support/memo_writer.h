// Writes small memo files (.dbt of dBASE III and IV, .fpt of FoxPro) for the tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A memo file's bytes and the block number of each memo, in the order given.
struct MemoFile {
    std::string bytes;
    std::vector<int> blocks;
};

// dBASE III: a 512-byte header block, then each text from a fresh 512-byte
// block, ended by 0x1A 0x1A and padded to whole blocks.
MemoFile build_dbt3(const std::vector<std::string> &texts);

// dBASE IV: block size in header bytes 20-21; each memo a block opening with
// FF FF 08 00 and its length (the 8 bytes included).
MemoFile build_dbt4(const std::vector<std::string> &texts, int block_size = 512);

struct FptMemo {
    std::string bytes;
    int type = 1;  // 1 text, 0 picture, 2 object
};

// FoxPro: a 512-byte header (block size in bytes 6-7, big-endian), then each
// memo from a fresh block: type and length big-endian, then the bytes.
MemoFile build_fpt(const std::vector<FptMemo> &memos, int block_size = 64);

// The value of a memo field of 10 characters pointing at `block` (blanks for 0).
std::string memo_pointer(int block);

}  // namespace testsupport
