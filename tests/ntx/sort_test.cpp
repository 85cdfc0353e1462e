// The external sort: memory mode, run-file mode, merges by insertion, the run file's life.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ntx_fixture.h"

namespace ntxtest {
namespace {

using Sort = NtxTest;

bool run_file_exists() {
    struct stat facts;
    return ::stat("tmp.srt", &facts) == 0;
}

long run_file_size() {
    struct stat facts;
    return ::stat("tmp.srt", &facts) == 0 ? static_cast<long>(facts.st_size) : -1;
}

// Puts the items in the given order, finishes as the build does, and gives
// back what the stream hands out.
std::vector<Item> sort_items(const std::vector<Item> &input, int key_length, Sort_stream **kept = nullptr) {
    Sort_stream *stream = nullptr;
    Sort_init(&stream, static_cast<int32_t>(input.size()), key_length);
    for (const Item &item : input) Sort_put(stream, item.key.data(), &item.recno);
    stream->position = static_cast<int16_t>(stream->position - 1);
    if (stream->position >= 0) sort_flush(stream);
    Sort_rewind(stream);
    std::vector<Item> output;
    while (!stream->end) {
        Sort_next(stream);
        if (!stream->end) {
            int32_t recno;
            std::memcpy(&recno, stream->current + key_length, 4);
            output.push_back({std::string(stream->current, key_length), recno});
        }
    }
    if (kept != nullptr) {
        *kept = stream;
    } else {
        Sort_free(&stream);
    }
    return output;
}

std::vector<Item> expected_order(std::vector<Item> items) {
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        const int c = std::memcmp(a.key.data(), b.key.data(), a.key.size());
        return c != 0 ? c < 0 : a.recno < b.recno;
    });
    return items;
}

std::vector<Item> numbered_items(const std::vector<std::string> &keys) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], static_cast<int32_t>(i + 1)});
    return items;
}

TEST_F(Sort, CapacityFollowsTheItemWidth) {
    for (auto [key_length, capacity] : std::vector<std::pair<int, int>>{{10, 731}, {194, 51}, {1, 2048}, {40, 232}}) {
        Sort_stream *stream = nullptr;
        Sort_init(&stream, 0, key_length);
        EXPECT_EQ(stream->capacity, capacity) << key_length;
        EXPECT_EQ(stream->run_file, 0);
        Sort_free(&stream);
        EXPECT_EQ(stream, nullptr);
    }
}

TEST_F(Sort, NothingToSortHandsOutNothingAndStillRemovesAStrayRunFile) {
    testsupport::write_file("tmp.srt", "left by someone");
    Sort_stream *stream = nullptr;
    EXPECT_TRUE(sort_items({}, 10, &stream).empty());
    EXPECT_EQ(stream->run_file, 0);
    EXPECT_EQ(stream->end, 1);
    Sort_free(&stream);
    EXPECT_FALSE(run_file_exists());
}

TEST_F(Sort, ATotalEqualToTheCapacityStaysInMemory) {
    const auto items = numbered_items(make_keys(731, 10, 1));
    Sort_stream *stream = nullptr;
    EXPECT_EQ(sort_items(items, 10, &stream), expected_order(items));
    EXPECT_FALSE(run_file_exists());
    Sort_free(&stream);
}

TEST_F(Sort, OneItemMoreThanTheCapacityIsMergedIntoTheRunFile) {
    // 731 ascending keys, then one that belongs inside the first block: it is
    // inserted there, the block's largest item falls out and becomes block 1.
    std::vector<Item> items;
    for (int i = 0; i < 731; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "K%05d    ", 2 * i);
        items.push_back({key, i + 1});
    }
    items.push_back({"K00010    ", 732});
    Sort_stream *stream = nullptr;
    const auto output = sort_items(items, 10, &stream);
    EXPECT_EQ(output, expected_order(items));
    EXPECT_EQ(run_file_size(), 732L * 14);
    ASSERT_NE(stream->blocks, nullptr);
    ASSERT_NE(stream->blocks->next, nullptr);
    EXPECT_EQ(std::string(stream->blocks->next->first, 10), items[730].key);
    EXPECT_EQ(stream->blocks->next->next, nullptr);
    Sort_free(&stream);
    EXPECT_FALSE(run_file_exists());
}

TEST_F(Sort, OrdersComeBackAscendingWhateverTheyArriveIn) {
    struct Case {
        const char *name;
        int key_length;
        int count;
        int alphabet;
        bool descending;
    };
    for (const Case &c : std::vector<Case>{{"descending over many flushes", 10, 5000, 26, true},
                                           {"random, long keys (blocks of 51)", 194, 3000, 26, false},
                                           {"random, many equal keys", 10, 4000, 2, false},
                                           {"random, one-byte keys", 1, 9000, 26, false}}) {
        SCOPED_TRACE(c.name);
        auto items = numbered_items(make_keys(c.count, c.key_length, 7, c.alphabet));
        if (c.descending) items = expected_order(items), std::reverse(items.begin(), items.end());
        EXPECT_EQ(sort_items(items, c.key_length), expected_order(items));
        EXPECT_FALSE(run_file_exists());
    }
}

TEST_F(Sort, EqualKeysComeBackInRecordOrder) {
    std::vector<Item> items;
    for (int i = 2000; i >= 1; --i) items.push_back({"SAME", i});
    const auto output = sort_items(items, 4);
    ASSERT_EQ(output.size(), 2000u);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(output[i].recno, i + 1);
}

void *refuse_large_blocks(void *block, std::size_t size) { return size > 4000 ? nullptr : std::realloc(block, size); }
void *refuse_sort_buffers(void *block, std::size_t size) { return size > 200 ? nullptr : std::realloc(block, size); }

TEST_F(Sort, TheBufferHalvesUntilItCanBeHadAndTenItemsAreTheLeast) {
    Heap_realloc_hook = refuse_large_blocks;
    Sort_stream *stream = nullptr;
    Sort_init(&stream, 100, 10);
    Heap_realloc_hook = nullptr;
    EXPECT_EQ(stream->capacity, 91);  // 731, 365, 182 are refused
    Sort_free(&stream);
    EXPECT_EXIT(
        {
            Heap_realloc_hook = refuse_sort_buffers;
            Sort_stream *none = nullptr;
            Sort_init(&none, 100, 10);
        },
        testing::ExitedWithCode(3), "Out of memory");
}

TEST_F(Sort, TheRunFileCannotBeCreated) {
    ::mkdir("tmp.srt", 0755);  // a folder of that name
    EXPECT_EXIT(
        {
            Sort_stream *stream = nullptr;
            Sort_init(&stream, 5000, 10);
        },
        testing::ExitedWithCode(3), literally("Sort_init: Ошибка создания файла !"));
    ::rmdir("tmp.srt");
}

}  // namespace
}  // namespace ntxtest
