// Index-ordered navigation and seek, checked against a plain sorted list on generated tables.
#include <cstdio>
#include <cstring>

#include "ntx/ntx_internal.h"  // NTX_CACHE_PAGES
#include "ntx_fixture.h"

namespace ntxtest {
namespace {

using Navigation = NtxTest;

struct Shape {
    int key_length;
    int records;
    int depth;     // levels of the tree built
    int alphabet;  // letters the keys are made of
    int varying;   // leading characters that vary; blanks after them
};

class Model {
public:
    Model(const Shape &shape, unsigned seed) {
        std::mt19937 random(seed);
        keys = make_keys(shape.records, shape.key_length, seed, shape.alphabet);
        for (std::string &key : keys) {
            for (int c = shape.varying; c < shape.key_length; ++c) key[c] = ' ';
        }
        for (int r = 1; r <= shape.records; ++r) {
            if (random() % 5 == 0) deleted.push_back(r);
        }
        all = sorted_items(keys);
        for (const Item &item : all) {
            if (!is_deleted(item.recno)) visible.push_back(item);
        }
    }

    bool is_deleted(int recno) const { return std::find(deleted.begin(), deleted.end(), recno) != deleted.end(); }
    std::vector<int> recnos(const std::vector<Item> &items) const {
        std::vector<int> out;
        for (const Item &item : items) out.push_back(item.recno);
        return out;
    }
    // The first item, in key order, whose key does not sort before the prefix.
    std::size_t lower_bound(const std::vector<Item> &items, const std::string &prefix) const {
        std::size_t k = 0;
        while (k < items.size() && items[k].key.compare(0, prefix.size(), prefix) < 0) ++k;
        return k;
    }

    std::vector<std::string> keys;
    std::vector<int> deleted;
    std::vector<Item> all, visible;
};

// Shapes of one, two and three levels for short, middle and long keys, and
// one of the longest keys whose inner pages are more than an open index
// keeps copies of (NTX_CACHE_PAGES).
const std::vector<Shape> Shapes = {
    {10, 40, 1, 4, 10},   {10, 700, 2, 4, 10},  {10, 3000, 3, 4, 10}, {40, 15, 1, 3, 40},
    {40, 250, 2, 3, 3},   {40, 1200, 3, 3, 2},  {4, 2000, 2, 2, 4},   {100, 300, 3, 5, 100},
    {194, 12000, 7, 26, 6},
};

std::vector<int> forward_walk() {
    std::vector<int> seen;
    for (Ntxtop(); !Dbfeof(); Ntxskip(1)) seen.push_back(Dbfrecno());
    return seen;
}

TEST_F(Navigation, BothDirectionsVisitTheVisibleRecordsInKeyOrder) {
    for (const Shape &shape : Shapes) {
        SCOPED_TRACE(testing::Message() << "key " << shape.key_length << ", " << shape.records << " records");
        const Model model(shape, static_cast<unsigned>(shape.records));
        write_keys("T", model.keys, shape.key_length, model.deleted);
        Dbfuse("T", "IDX", "KEY", 0);
        const std::vector<int> expected = model.recnos(model.visible);

        EXPECT_EQ(forward_walk(), expected);
        // After the last visible record: the end flag, on that record.
        EXPECT_TRUE(Dbfeof());
        EXPECT_EQ(Dbfrecno(), expected.back());
        Ntxskip(1);
        EXPECT_EQ(Dbfrecno(), expected.back());

        std::vector<int> backward{Dbfrecno()};
        for (Ntxskip(-1); !Dbfbof(); Ntxskip(-1)) backward.push_back(Dbfrecno());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);
        EXPECT_EQ(Dbfrecno(), expected.front());
        Ntxskip(1);
        EXPECT_FALSE(Dbfbof());
        EXPECT_EQ(Dbfrecno(), expected[1]);

        // Dbfgoto, then one step either way: the neighbours in key order.
        for (std::size_t k = 0; k < expected.size(); k += 1 + expected.size() / 37) {
            Dbfgoto(expected[k]);
            Ntxskip(1);
            EXPECT_EQ(Dbfrecno(), expected[std::min(k + 1, expected.size() - 1)]) << expected[k];
            EXPECT_EQ(Dbfeof() != 0, k + 1 == expected.size());
            Dbfgoto(expected[k]);
            Ntxskip(-1);
            EXPECT_EQ(Dbfrecno(), expected[k == 0 ? 0 : k - 1]) << expected[k];
            EXPECT_EQ(Dbfbof() != 0, k == 0);
        }

        Dbfshowdeleted(1);
        EXPECT_EQ(forward_walk(), model.recnos(model.all));
        Dbfshowdeleted(0);
        Dbf_close(nullptr);
        const Tree tree("IDX.ntx");
        EXPECT_EQ(tree.depth(), shape.depth);
        if (shape.key_length == 194) {
            const auto inner = std::count_if(tree.pages.begin(), tree.pages.end(),
                                             [](const auto &page) { return page.second.children[0] != 0; });
            EXPECT_GT(inner, NTX_CACHE_PAGES + 1);
        }
        std::filesystem::remove("IDX.ntx");
    }
}

TEST_F(Navigation, FindLandsOnTheFirstKeyWithThePrefix) {
    for (const Shape &shape : Shapes) {
        SCOPED_TRACE(testing::Message() << "key " << shape.key_length << ", " << shape.records << " records");
        const Model model(shape, static_cast<unsigned>(shape.records) + 1);
        write_keys("T", model.keys, shape.key_length, model.deleted);
        Dbfuse("T", "IDX", "KEY", 0);
        std::mt19937 random(5);
        std::vector<std::string> prefixes = {"", "A", "AB", "ZZZ", model.all.front().key, model.all.back().key};
        for (int k = 0; k < 60; ++k) {
            const std::string &key = model.keys[random() % model.keys.size()];
            prefixes.push_back(key.substr(0, 1 + random() % std::min(4, shape.key_length)));
            prefixes.push_back(make_keys(1, 1 + static_cast<int>(random() % 3), random(), shape.alphabet + 1)[0]);
        }
        for (const std::string &prefix : prefixes) {
            SCOPED_TRACE(prefix);
            const std::size_t first = model.lower_bound(model.all, prefix);
            const bool present = first < model.all.size() && model.all[first].key.compare(0, prefix.size(), prefix) == 0;
            EXPECT_EQ(Ntxfind(prefix.c_str(), 0), present ? 1 : 0);
            EXPECT_EQ(Found_flag, present ? 1 : 0);
            if (present) {
                EXPECT_EQ(ntx_recno_at_cursor(), model.all[first].recno);
            }

            const int found = Ntxfind(prefix.c_str(), 1);
            if (!present) {
                EXPECT_EQ(found, 0);
                continue;
            }
            // Positioned on the first visible record from there on.
            const std::size_t next = model.lower_bound(model.visible, prefix);
            if (next == model.visible.size()) {
                EXPECT_TRUE(Dbfeof());
                EXPECT_EQ(found, 0);
                continue;
            }
            EXPECT_FALSE(Dbfeof());
            EXPECT_EQ(Dbfrecno(), model.visible[next].recno);
            EXPECT_EQ(found, model.visible[next].key.compare(0, prefix.size(), prefix) == 0 ? 1 : 0);
            // The walk goes on from there in key order.
            Ntxskip(1);
            if (next + 1 < model.visible.size()) {
                EXPECT_EQ(Dbfrecno(), model.visible[next + 1].recno);
            }
        }
        Dbf_close(nullptr);
        std::filesystem::remove("IDX.ntx");
    }
}

TEST_F(Navigation, AFirstMatchBelowAnInnerItemIsFound) {
    // 100 keys K000 to K099: the root holds the 34th and the 68th (K033 and
    // K067); K030 to K032 lie in the leaf below K033.
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "K%03d", i);
        keys.push_back(key);
    }
    write_keys("T", keys, 10);
    Dbfuse("T", "IDX", "KEY", 0);
    ASSERT_EQ(Tree("IDX.ntx").page(4096).items[0].key, "K033      ");
    EXPECT_EQ(Ntxfind("K03", 0), 1);
    EXPECT_EQ(ntx_recno_at_cursor(), 31);
    EXPECT_EQ(Ntxfind("K03", 1), 1);
    EXPECT_EQ(Dbfrecno(), 31);
    EXPECT_EQ(Ntxfind("K033", 1), 1);
    EXPECT_EQ(Dbfrecno(), 34);
    Ntxskip(1);
    EXPECT_EQ(Dbfrecno(), 35);
    Ntxskip(-1);
    Ntxskip(-1);
    EXPECT_EQ(Dbfrecno(), 33);
}

// Runs of equal keys within a page, across pages and under inner items: a find stands on the first
// key of its run, and the walk from there visits the rest of the run and what follows in key order
// (equal keys by record number).
TEST_F(Navigation, AfterFindingTheFirstOfEqualKeysTheWalkGoesOnInKeyOrder) {
    for (const int records : {40, 900, 6000}) {
        SCOPED_TRACE(records);
        std::vector<std::string> keys;
        for (int r = 0; r < records; ++r) {
            char key[8];
            std::snprintf(key, sizeof key, "K%03d", (r * 7919) % (records / 4 + 1) % 1000);
            keys.push_back(key);
        }
        write_keys("T", keys, 4);
        Dbfuse("T", "IDX", "KEY", 0);
        const std::vector<Item> all = sorted_items(keys);
        for (std::size_t first = 0; first < all.size(); ++first) {
            if (first > 0 && all[first].key == all[first - 1].key) continue;
            SCOPED_TRACE(all[first].key);
            EXPECT_EQ(Ntxfind(all[first].key.c_str(), 0), 1);
            EXPECT_EQ(ntx_recno_at_cursor(), all[first].recno);
            ASSERT_EQ(Ntxfind(all[first].key.c_str(), 1), 1);
            std::vector<int> walked, expected;
            for (int step = 0; step < 30 && !Dbfeof(); ++step, Ntxskip(1)) walked.push_back(Dbfrecno());
            for (std::size_t k = first; k < std::min(all.size(), first + 30); ++k) expected.push_back(all[k].recno);
            ASSERT_EQ(walked, expected);
        }
        Dbf_close(nullptr);
        std::filesystem::remove("IDX.ntx");
    }
}

TEST_F(Navigation, FindWithTheFirstMatchDeleted) {
    write_keys("T", {"AA", "AB", "AC", "BA"}, 3, {2});
    Dbfuse("T", "IDX", "KEY", 0);
    EXPECT_EQ(Ntxfind("AB", 1), 0);  // moved on to AC, which does not begin with AB
    EXPECT_EQ(Dbfrecno(), 3);
    EXPECT_EQ(Ntxfind("A", 1), 1);
    EXPECT_EQ(Dbfrecno(), 1);
    EXPECT_EQ(Ntxfind("AAB", 0), 0);  // between AA and AB: the cursor on the greater
    EXPECT_EQ(ntx_recno_at_cursor(), 2);
}

TEST_F(Navigation, ScopesBoundTheWalk) {
    const std::vector<std::string> keys = {"AB1", "B", "AC", "AB2", "E", "DZZ", "A", "C", "AB0", "D"};
    write_keys("T", keys, 3, {9});
    Dbfuse("T", "IDX", "KEY", 0);
    struct Case {
        const char *top;
        const char *bottom;
        std::vector<int> walk;
    };
    for (const Case &c : std::vector<Case>{{"AB", nullptr, {1, 4}},
                                           {"B", "D", {2, 8, 10, 6}},
                                           {"AA", "AC", {1, 4, 3}},
                                           {"X", nullptr, {}},
                                           {"AAA", "AAZ", {}}}) {
        SCOPED_TRACE(c.top);
        Dbfsetscope(c.top, c.bottom);
        EXPECT_EQ(forward_walk(), c.walk);
        if (c.walk.empty()) {
            EXPECT_TRUE(Dbfeof());
            continue;
        }
        EXPECT_EQ(Dbfrecno(), c.walk.back());  // past the last in the scope, back on it
        std::vector<int> backward{Dbfrecno()};
        for (Ntxskip(-1); !Dbfbof(); Ntxskip(-1)) backward.push_back(Dbfrecno());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, c.walk);
    }
    Dbfclearscope();
    EXPECT_EQ(forward_walk(), (std::vector<int>{7, 1, 4, 3, 2, 8, 10, 6, 5}));
}

TEST_F(Navigation, ScopesOnGeneratedTables) {
    for (const Shape &shape : Shapes) {
        SCOPED_TRACE(testing::Message() << "key " << shape.key_length << ", " << shape.records << " records");
        const Model model(shape, static_cast<unsigned>(shape.records) + 2);
        write_keys("T", model.keys, shape.key_length, model.deleted);
        Dbfuse("T", "IDX", "KEY", 0);
        std::mt19937 random(11);
        for (int k = 0; k < 12; ++k) {
            std::string top = model.keys[random() % model.keys.size()].substr(0, 1 + random() % 2);
            std::string bottom = model.keys[random() % model.keys.size()].substr(0, 1 + random() % 2);
            if (bottom < top) std::swap(top, bottom);
            const bool with_bottom = k % 3 != 0;
            SCOPED_TRACE(top + ".." + (with_bottom ? bottom : "(prefix)"));
            std::vector<int> expected;
            for (const Item &item : model.visible) {
                const bool inside = with_bottom ? item.key.compare(0, top.size(), top) >= 0 &&
                                                      item.key.compare(0, bottom.size(), bottom) <= 0
                                                : item.key.compare(0, top.size(), top) == 0;
                if (inside) expected.push_back(item.recno);
            }
            Dbfsetscope(top.c_str(), with_bottom ? bottom.c_str() : nullptr);
            EXPECT_EQ(forward_walk(), expected);
            if (!expected.empty()) {
                std::vector<int> backward{Dbfrecno()};
                for (Ntxskip(-1); !Dbfbof(); Ntxskip(-1)) backward.push_back(Dbfrecno());
                std::reverse(backward.begin(), backward.end());
                EXPECT_EQ(backward, expected);
            }
        }
        Dbf_close(nullptr);
        std::filesystem::remove("IDX.ntx");
    }
}

TEST_F(Navigation, NothingVisible) {
    write_keys("T", {"B", "A", "C"}, 1, {1, 2, 3});
    Dbfuse("T", "IDX", "KEY", 0);
    EXPECT_TRUE(Dbfeof());
    Ntxskip(-1);
    EXPECT_TRUE(Dbfeof() && Dbfbof());
}

TEST_F(Navigation, AnEmptyTable) {
    write_keys("T", {}, 5);
    Dbfuse("T", "IDX", "KEY", 0);
    EXPECT_EQ(Ntxtop(), 0);
    EXPECT_TRUE(Dbfeof() && Dbfbof());
    Ntxskip(1);
    EXPECT_EQ(Ntxfind("A", 1), 0);
    Dbfgoto(1);
    EXPECT_EQ(Dbfrecno(), 0);
}

}  // namespace
}  // namespace ntxtest
