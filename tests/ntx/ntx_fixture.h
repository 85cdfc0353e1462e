// A temporary working folder per test, generated tables, and an independent reader of index files.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/engine_test.h"
#include "tests/support/literally.h"

namespace ntxtest {

using testsupport::DbfField;
using testsupport::DbfOptions;
using testsupport::DbfRecord;

class NtxTest : public testsupport::EngineTest {
protected:
    NtxTest() : EngineTest("veskar-ntx") {}
};

inline int get16(const std::string &bytes, std::size_t at) {
    return static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}
inline int32_t get32(const std::string &bytes, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int32_t>(v);
}
inline void put16(std::string &bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
inline void put32(std::string &bytes, std::size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

struct Item {
    std::string key;
    int32_t recno;
    bool operator==(const Item &other) const { return key == other.key && recno == other.recno; }
};

struct Page {
    int32_t offset = 0;
    int depth = 0;
    std::vector<int32_t> children;  // count + 1 entries
    std::vector<Item> items;
};

// An index file read without the engine: the header's facts, every page met
// from the root, the in-order sequence and the tree's shape.
struct Tree {
    std::string bytes;
    int key_length = 0, maximum = 0, half = 0, item_size = 0;
    int32_t root = 0;
    std::string expression;
    std::string stamp;  // bytes 279..285
    std::map<int32_t, Page> pages;
    std::vector<Item> sequence;
    std::vector<int> leaf_depths;
    bool offsets_in_order = true;  // every offset-table entry where the build lays it out

    explicit Tree(const std::string &path) : bytes(testsupport::read_file(path)) {
        key_length = get16(bytes, 14);
        item_size = get16(bytes, 12);
        maximum = get16(bytes, 18);
        half = get16(bytes, 20);
        root = get32(bytes, 4);
        expression = std::string(bytes.c_str() + 22);
        stamp = bytes.substr(279, 7);
        walk(root, 1);
    }

    void walk(int32_t offset, int depth) {
        Page page;
        page.offset = offset;
        page.depth = depth;
        const int n = get16(bytes, offset);
        for (int k = 0; k <= n; ++k) {
            const int entry = get16(bytes, offset + 2 + 2 * k);
            if (entry != 2 * maximum + 4 + k * item_size) offsets_in_order = false;
            const std::size_t slot = offset + entry;
            page.children.push_back(get32(bytes, slot));
            if (k < n) page.items.push_back({bytes.substr(slot + 8, key_length), get32(bytes, slot + 4)});
        }
        pages[offset] = page;
        for (int k = 0; k <= n; ++k) {
            if (page.children[k] != 0) walk(page.children[k], depth + 1);
            if (k < n) sequence.push_back(page.items[k]);
        }
        if (page.children[0] == 0) leaf_depths.push_back(depth);
    }

    const Page &page(int32_t offset) const { return pages.at(offset); }
    bool leaves_level() const {
        return std::all_of(leaf_depths.begin(), leaf_depths.end(), [&](int d) { return d == leaf_depths.front(); });
    }
    int depth() const { return leaf_depths.empty() ? 0 : leaf_depths.front(); }
};

// Keys and their record numbers in index order.
inline std::vector<Item> sorted_items(const std::vector<std::string> &keys) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], static_cast<int32_t>(i + 1)});
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.recno < b.recno;
    });
    return items;
}

// A one-field table KEY C(width) holding `keys`; `deleted` lists record numbers.
inline void write_keys(const std::string &name, const std::vector<std::string> &keys, int width,
                       const std::vector<int> &deleted = {}, const DbfOptions &options = {}) {
    std::vector<DbfRecord> records;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        DbfRecord record;
        record.values = {keys[i]};
        record.deleted = std::find(deleted.begin(), deleted.end(), static_cast<int>(i + 1)) != deleted.end();
        records.push_back(record);
    }
    testsupport::write_dbf(name + ".dbf", {{"KEY", 'C', width, 0}}, records, options);
}

// `count` keys of `width` letters: random (with repeats when `alphabet` is small) or ascending.
inline std::vector<std::string> make_keys(int count, int width, unsigned seed, int alphabet = 26) {
    std::mt19937 random(seed);
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        std::string key;
        for (int c = 0; c < width; ++c) key += static_cast<char>('A' + random() % alphabet);
        keys.push_back(key);
    }
    return keys;
}

// A file-size limit makes writes fail as on a full disk (in a death test's child).
inline void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

using testsupport::literally;

}  // namespace ntxtest

namespace ntxtest {
// The record number of the item at the controlling slot's cursor.
inline int32_t ntx_recno_at_cursor() {
    const unsigned char *slot = reinterpret_cast<const unsigned char *>(Cur_obl->controlling->item);
    return static_cast<int32_t>(slot[4] | slot[5] << 8 | slot[6] << 16 | static_cast<uint32_t>(slot[7]) << 24);
}
}  // namespace ntxtest
