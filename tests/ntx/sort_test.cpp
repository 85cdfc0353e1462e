// The external sort: memory mode, sorted runs merged at rewind, the earlier insertion merge, failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "insertion_sort.h"
#include "ntx_fixture.h"
#include "sort_support.h"

namespace ntxtest {
namespace {

using Sort = NtxTest;
using InsertionSort = NtxTest;

std::vector<Item> numbered_items(const std::vector<std::string> &keys) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], static_cast<int32_t>(i + 1)});
    return items;
}

long file_size(int fd) {
    struct stat facts;
    return ::fstat(fd, &facts) == 0 ? static_cast<long>(facts.st_size) : -1;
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

TEST_F(Sort, NothingToSortHandsOutNothingAndLeavesOtherFilesAlone) {
    testsupport::write_file("tmp.srt", "left by someone");
    Sort_stream *stream = nullptr;
    EXPECT_TRUE(sort_items({}, 10, 0, &stream).empty());
    EXPECT_EQ(stream->run_file, 0);
    EXPECT_EQ(stream->end, 1);
    Sort_free(&stream);
    EXPECT_EQ(testsupport::read_file("tmp.srt"), "left by someone");
    EXPECT_EQ(run_files_in("."), std::vector<std::string>{});
}

TEST_F(Sort, ATotalEqualToTheCapacityStaysInMemory) {
    const auto items = numbered_items(make_keys(731, 10, 1));
    Sort_stream *stream = nullptr;
    EXPECT_TRUE(same_items(sort_items(items, 10, 0, &stream), expected_order(items)));
    EXPECT_EQ(stream->run_name, nullptr);
    EXPECT_EQ(run_files_in("."), std::vector<std::string>{});
    Sort_free(&stream);
}

TEST_F(Sort, EveryFullHalfBecomesOneSortedRunOfTheRunFile) {
    // 731 ascending keys, then one that sorts first: a run of 731 and a run of one.
    std::vector<Item> items;
    for (int i = 0; i < 731; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "K%05d    ", 2 * i);
        items.push_back({key, i + 1});
    }
    items.push_back({"K00010    ", 732});
    auto random = numbered_items(make_keys(5000, 10, 3));
    for (const auto &input : {items, random}) {
        Sort_stream *stream = nullptr;
        Sort_init(&stream, static_cast<int32_t>(input.size()), 10);
        for (const Item &item : input) Sort_put(stream, item.key.data(), &item.recno);
        stream->position = static_cast<int16_t>(stream->position - 1);
        if (stream->position >= 0) sort_flush(stream);

        const std::vector<Item> written = read_items(stream->run_file, 10);
        ASSERT_EQ(written.size(), input.size());
        for (std::size_t first = 0; first < written.size(); first += 731) {
            const std::vector<Item> run(written.begin() + static_cast<long>(first),
                                        written.begin() + static_cast<long>(std::min(first + 731, written.size())));
            EXPECT_TRUE(same_items(run, expected_order(run))) << "run from item " << first;
        }
        EXPECT_TRUE(same_items(expected_order(written), expected_order(input)));
        EXPECT_TRUE(same_items(hand_out(stream), expected_order(input)));
        const std::string name = stream->run_name;
        Sort_free(&stream);
        struct stat facts;
        EXPECT_NE(::lstat(name.c_str(), &facts), 0) << name;
    }
}

TEST_F(Sort, PassesOfEveryFanInHandOutOneSortedSequence) {
    // Counts in halves of 731: two runs, a lone run left over at every pass,
    // exactly a power of the fan-in, a short last run.
    const auto keys = make_keys(731 * 27 + 5, 10, 11, 4);
    for (int fan_in : {2, 3, 5, 64}) {
        for (int halves : {2, 5, 9, 27}) {
            for (int extra : {0, 5}) {
                SCOPED_TRACE("fan-in " + std::to_string(fan_in) + ", " + std::to_string(halves) + " halves + " +
                             std::to_string(extra));
                const auto items =
                    numbered_items(std::vector<std::string>(keys.begin(), keys.begin() + 731 * halves + extra));
                Sort_stream *stream = nullptr;
                EXPECT_TRUE(same_items(sort_items(items, 10, fan_in, &stream), expected_order(items)));
                // The passes stay inside two copies of the items.
                EXPECT_LE(file_size(stream->run_file), 2L * 14 * static_cast<long>(items.size()));
                Sort_rewind(stream);  // a second reading hands out the same
                EXPECT_TRUE(same_items(hand_out(stream), expected_order(items)));
                Sort_free(&stream);
            }
        }
    }
    EXPECT_EQ(run_files_in("."), std::vector<std::string>{});
}

TEST_F(Sort, ItemsThatArriveAscendingAreNeverMerged) {
    // Nine runs merged two at a time need passes, which write a second copy;
    // runs that follow one another are read back as they are.
    const auto ascending = expected_order(numbered_items(make_keys(731 * 9 + 5, 10, 12)));
    auto nearly = ascending;
    std::swap(nearly[731 * 4 - 1], nearly[731 * 4]);  // the last of run 4 and the first of run 5
    for (const auto &[items, copies] : std::vector<std::pair<std::vector<Item>, long>>{{ascending, 1}, {nearly, 2}}) {
        Sort_stream *stream = nullptr;
        EXPECT_TRUE(same_items(sort_items(items, 10, 2, &stream), expected_order(items)));
        EXPECT_EQ(file_size(stream->run_file), copies * 14 * static_cast<long>(items.size()));
        Sort_free(&stream);
    }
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
                                           {"random, long keys (runs of 51)", 194, 5000, 26, false},
                                           {"random, many equal keys", 10, 60000, 2, false},
                                           {"random, one-byte keys", 1, 9000, 26, false}}) {
        SCOPED_TRACE(c.name);
        auto items = numbered_items(make_keys(c.count, c.key_length, 7, c.alphabet));
        if (c.descending) items = expected_order(items), std::reverse(items.begin(), items.end());
        EXPECT_TRUE(same_items(sort_items(items, c.key_length), expected_order(items)));
        EXPECT_EQ(run_files_in("."), std::vector<std::string>{});
    }
}

TEST_F(Sort, EqualKeysComeBackInRecordOrder) {
    std::vector<Item> items;
    for (int i = 2000; i >= 1; --i) items.push_back({"SAME", i});
    const auto output = sort_items(items, 4);
    ASSERT_EQ(output.size(), 2000u);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(output[i].recno, i + 1);
}

TEST_F(Sort, FewerItemsThanAnnouncedComeBackWithoutInventedOnes) {
    const auto items = numbered_items(make_keys(1000, 10, 5));
    Sort_stream *stream = nullptr;
    Sort_init(&stream, 5000, 10);
    for (const Item &item : items) Sort_put(stream, item.key.data(), &item.recno);
    stream->position = static_cast<int16_t>(stream->position - 1);
    if (stream->position >= 0) sort_flush(stream);
    EXPECT_TRUE(same_items(hand_out(stream), expected_order(items)));
    Sort_free(&stream);
    Sort_init(&stream, 5000, 10);
    stream->position = -1;
    EXPECT_TRUE(hand_out(stream).empty());
    Sort_free(&stream);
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

TEST_F(Sort, TheMergeBuffersShrinkWhenMemoryIsShort) {
    const auto items = numbered_items(make_keys(3000, 10, 8));
    Heap_realloc_hook = refuse_large_blocks;
    Sort_stream *stream = nullptr;
    Sort_init(&stream, static_cast<int32_t>(items.size()), 10);
    Heap_realloc_hook = nullptr;
    for (const Item &item : items) Sort_put(stream, item.key.data(), &item.recno);
    stream->position = static_cast<int16_t>(stream->position - 1);
    if (stream->position >= 0) sort_flush(stream);
    EXPECT_TRUE(same_items(hand_out(stream), expected_order(items)));
    Sort_free(&stream);
}

TEST_F(Sort, TheRunFileCannotBeCreated) {
    const std::string gone = dir_ + "/gone";
    EXPECT_EXIT(
        {
            // A folder removed under the program takes no new files, whoever runs it.
            ::mkdir(gone.c_str(), 0755);
            if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) std::_Exit(1);
            Sort_stream *stream = nullptr;
            Sort_init(&stream, 5000, 10);
        },
        testing::ExitedWithCode(3), literally("Sort_init: Ошибка создания файла !"));
}

TEST_F(Sort, AFailedReadOfTheRunFileIsReported) {
    const auto items = numbered_items(make_keys(3000, 10, 4));
    EXPECT_EXIT(
        {
            Sort_stream *stream = nullptr;
            Sort_init(&stream, static_cast<int32_t>(items.size()), 10);
            for (const Item &item : items) Sort_put(stream, item.key.data(), &item.recno);
            ::ftruncate(stream->run_file, 2000 * 14);  // the runs after item 2000 are cut
            Sort_rewind(stream);
            while (!stream->end) Sort_next(stream);
        },
        testing::ExitedWithCode(3), "Sort_(rewind|next) - Ошибка чтения файла tmp.{6}\\.srt");
}

// The earlier merge, kept as the reference of the files the build makes:
// each flush merges its chunk into the blocks of one sorted run file.

TEST_F(InsertionSort, OneItemMoreThanTheCapacityIsMergedIntoTheRunFile) {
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
    const auto output = insertion_sort_items(items, 10, &stream);
    EXPECT_TRUE(same_items(output, expected_order(items)));
    EXPECT_EQ(file_size(stream->run_file), 732L * 14);
    ASSERT_NE(stream->blocks, nullptr);
    ASSERT_NE(stream->blocks->next, nullptr);
    EXPECT_EQ(std::string(stream->blocks->next->first, 10), items[730].key);
    EXPECT_EQ(stream->blocks->next->next, nullptr);
    Sort_free(&stream);
    EXPECT_EQ(run_files_in("."), std::vector<std::string>{});
}

TEST_F(InsertionSort, OrdersComeBackAscendingWhateverTheyArriveIn) {
    auto descending = expected_order(numbered_items(make_keys(5000, 10, 7)));
    std::reverse(descending.begin(), descending.end());
    for (const auto &[items, key_length] :
         std::vector<std::pair<std::vector<Item>, int>>{{descending, 10},
                                                        {numbered_items(make_keys(3000, 194, 7)), 194},
                                                        {numbered_items(make_keys(4000, 10, 7, 2)), 10}}) {
        EXPECT_TRUE(same_items(insertion_sort_items(items, key_length), expected_order(items)));
    }
}

}  // namespace
}  // namespace ntxtest
