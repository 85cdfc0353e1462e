// Index files built through the merge of sorted runs are byte for byte those of the earlier insertion merge.
#include <cstring>

#include "insertion_sort.h"
#include "ntx_fixture.h"

namespace ntxtest {
namespace {

using SortFiles = NtxTest;

// Builds the index of one table twice, through Ntx_creat and through the insertion merge, and
// compares the two files byte by byte. The order of the keys, their length, the number of records
// and the fan-in decide how many runs there are and how they are merged. keys_in makes the keys,
// write_keys puts them in table T, and compare_builds then does both builds and reports the first
// difference.
enum class Order { Random, Ascending, Descending, Equal, FewLetters };

std::vector<std::string> keys_in(Order order, int count, int width, unsigned seed) {
    // The last argument is the number of letters to draw from. One letter makes all keys equal, so
    // only record numbers can order them; two letters give many duplicates.
    std::vector<std::string> keys = make_keys(count, width, seed, order == Order::Equal        ? 1
                                                                  : order == Order::FewLetters ? 2
                                                                                               : 26);
    if (order == Order::Ascending) std::sort(keys.begin(), keys.end());
    // An ascending sort through reverse iterators leaves the largest key first.
    if (order == Order::Descending) std::sort(keys.rbegin(), keys.rend());
    return keys;
}

// Builds the index of table T over KEY both ways; gives an empty text when
// the files agree, else where they part.
std::string compare_builds(int fan_in = 0) {
    // The fan-in is a global of the sort, so it is put back right after the first build and later
    // tests find it unchanged.
    const int defaults = Sort_fan_in;
    if (fan_in > 0) Sort_fan_in = fan_in;
    Dbfuse("T", nullptr, nullptr, 0);
    Ntx_creat("KEY", "NEW", 100, -1);
    Sort_fan_in = defaults;
    insertion::build("KEY", "OLD.ntx");
    // Both files are read only after the table is closed.
    Dbf_close(nullptr);
    const std::string built = testsupport::read_file("NEW.ntx"), reference = testsupport::read_file("OLD.ntx");
    if (built == reference) return "";
    std::size_t at = 0;
    while (at < built.size() && at < reference.size() && built[at] == reference[at]) ++at;
    // When one file is the beginning of the other, the place reported is the length of the shorter
    // one.
    return "sizes " + std::to_string(built.size()) + " and " + std::to_string(reference.size()) +
           ", first difference at byte " + std::to_string(at);
}

TEST_F(SortFiles, EveryKeyLengthAroundTheCapacityBuildsTheSameFile) {
    const Order orders[] = {Order::Random, Order::Ascending, Order::Descending, Order::Equal, Order::FewLetters};
    for (int key_length = 1; key_length <= 194; ++key_length) {
        // An item is the key and a record number of 4 bytes, in a buffer of 10240: length 10 gives
        // 731 items, length 194 gives 51.
        const int capacity = 10240 / (key_length + 4);
        // No records, one, a buffer just short of full, full, one item over, and three full
        // buffers with half a one: 730, 731, 732 and 2558 for length 10.
        const int totals[] = {0, 1, capacity - 1, capacity, capacity + 1, 3 * capacity + capacity / 2};
        for (int t = 0; t < 6; ++t) {
            // The order shifts with the key length, so each total meets all five orders within
            // five lengths.
            const Order order = orders[(key_length + t) % 5];
            // As t stays below 7, no two combinations share a seed.
            const auto keys = keys_in(order, totals[t], key_length, static_cast<unsigned>(key_length * 7 + t));
            std::vector<int> deleted;
            if (key_length % 2 == 1) {
                // Odd key lengths also get deleted records: 3, 8, 13 and so on.
                for (int r = 3; r <= totals[t]; r += 5) deleted.push_back(r);
            }
            write_keys("T", keys, key_length, deleted);
            EXPECT_EQ(compare_builds(), "") << "key length " << key_length << ", " << totals[t] << " records, order "
                                            << static_cast<int>(order) << ", " << deleted.size() << " deleted";
        }
    }
}

TEST_F(SortFiles, ManyRunsAndPassesOfTheMergeBuildTheSameFile) {
    struct Case {
        const char *name;
        int key_length;
        int records;
        Order order;
        int fan_in;  // 0: the sort's own
    };
    // With keys of 10, 731 * 14 + 3 records make fourteen full runs and one of three items, too
    // many for a single pass of two or three. With keys of 40 a run holds 232 items, so 232 * 9
    // makes nine full runs and leaves one without a partner when they are taken in pairs.
    for (const Case &c : std::vector<Case>{{"random, more runs than the fan-in", 10, 50000, Order::Random, 0},
                                           {"random long keys, 157 runs", 194, 8000, Order::Random, 0},
                                           {"descending, 41 runs", 10, 30000, Order::Descending, 0},
                                           {"random, passes of two", 10, 731 * 14 + 3, Order::Random, 2},
                                           {"few letters, passes of three", 10, 731 * 14 + 3, Order::FewLetters, 3},
                                           {"ascending, passes of two", 40, 232 * 9, Order::Ascending, 2}}) {
        write_keys("T", keys_in(c.order, c.records, c.key_length, 17), c.key_length, {2, 3, 500, c.records});
        EXPECT_EQ(compare_builds(c.fan_in), "") << c.name;
    }
}

}  // namespace
}  // namespace ntxtest
