// Damaged index files: a clear SYSERR or a rebuild, never a read outside a page, a loop for ever or a crash.
#include <fcntl.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ntx_fixture.h"
#include "tests/support/child_process.h"

namespace ntxtest {
namespace {

class Damage : public NtxTest {
protected:
    // 100 records with key length 10: leaves at 1024, 2048 and 3072, the root at 4096.
    void SetUp() override {
        NtxTest::SetUp();
        keys_ = make_keys(100, 10, 21, 3);
        write_keys("T", keys_, 10, {5, 50});
        Dbfuse("T", "IDX", "KEY", 0);
        Dbf_close(nullptr);
        valid_ = testsupport::read_file("IDX.ntx");
        ASSERT_EQ(get32(valid_, 4), 4096);
    }

    // Opens the table with the index and walks it every way the engine can.
    void exercise() {
        Dbfuse("T", "IDX", "KEY", 0);
        for (Ntxtop(); !Dbfeof(); Ntxskip(1)) {
        }
        for (Ntxskip(-1); !Dbfbof(); Ntxskip(-1)) {
        }
        for (const std::string &key : keys_) {
            Ntxfind(key.c_str(), 1);
            Ntxfind(key.substr(0, 2).c_str(), 0);
        }
        for (int r = 1; r <= 100; r += 7) {
            Dbfgoto(r);
            Ntxskip(1);
            Ntxskip(-1);
        }
        Dbf_close(nullptr);
    }

    std::vector<std::string> keys_;
    std::string valid_;
};

std::size_t slot_at(const std::string &bytes, std::size_t page, int k) {
    return page + static_cast<std::size_t>(get16(bytes, page + 2 + 2 * k));
}

TEST_F(Damage, EachKindOfDamageIsRefusedWithTheOperationsText) {
    struct Case {
        const char *name;
        void (*damage)(std::string &);
        const char *text;
    };
    const std::vector<Case> cases = {
        {"item count above the maximum in the root", [](std::string &b) { put16(b, 4096, 51); },
         "Ntxuse - Ошибка чтения узла..."},
        {"negative item count in a leaf", [](std::string &b) { put16(b, 1024, -3); },
         "Ntxuse - Ошибка чтения узла..."},
        {"offset-table entry outside the page", [](std::string &b) { put16(b, 2048 + 2 + 2 * 5, 1020); },
         "Ntxskip - Ошибка чтения узла..."},
        {"child offset not a multiple of 1024", [](std::string &b) { put32(b, slot_at(b, 4096, 1), 2050); },
         "Ntxskip - Ошибка чтения узла..."},
        {"child offset beyond the file", [](std::string &b) { put32(b, slot_at(b, 4096, 2), 60 * 1024); },
         "Ntxskip - Ошибка чтения узла..."},
        {"leftmost child beyond the file", [](std::string &b) { put32(b, slot_at(b, 4096, 0), 99 * 1024); },
         "Ntxuse - Ошибка чтения узла..."},
        {"a leaf pointing at itself", [](std::string &b) { put32(b, slot_at(b, 1024, 0), 1024); },
         "Ntxuse - Ошибка чтения узла..."},
        {"a subtree deeper than the leftmost path", [](std::string &b) { put32(b, slot_at(b, 3072, 4), 1024); },
         "Ntxfind - Ошибка чтения узла..."},
        {"a page at the leaf level of a deeper tree", [](std::string &b) { put32(b, slot_at(b, 4096, 0), 4096); },
         "Ntxuse - Ошибка чтения узла..."},
        {"root offset beyond the file", [](std::string &b) { put32(b, 4, 10 * 1024); },
         "Ntxuse - Ошибка в заголовке..."},
        {"root offset inside a page", [](std::string &b) { put32(b, 4, 4000); }, "Ntxuse - Ошибка в заголовке..."},
        {"root offset 0", [](std::string &b) { put32(b, 4, 0); }, "Ntxuse - Ошибка в заголовке..."},
        {"key length 0", [](std::string &b) { put16(b, 14, 0); }, "Ntxuse - Ошибка в заголовке..."},
        {"key length above a page", [](std::string &b) { put16(b, 14, 300); }, "Ntxuse - Ошибка в заголовке..."},
        {"maximum items above a page", [](std::string &b) { put16(b, 18, 200); }, "Ntxuse - Ошибка в заголовке..."},
        {"maximum items 0", [](std::string &b) { put16(b, 18, 0); }, "Ntxuse - Ошибка в заголовке..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = valid_;
        c.damage(bytes);
        testsupport::write_file("IDX.ntx", bytes);
        EXPECT_EXIT(exercise(), testing::ExitedWithCode(3), literally(c.text));
    }
}

// An item may end exactly at its page's end; one byte further it would be read from the next page.
TEST_F(Damage, AnItemEndingAtThePagesEndIsTakenAndOneByteFurtherIsRefused) {
    constexpr std::size_t kLeaf = 2048;
    constexpr std::size_t kItem = 10 + 8;  // key length 10, child and record offsets
    for (const std::size_t end_past_page : {0, 1}) {
        SCOPED_TRACE(end_past_page);
        std::string bytes = valid_;
        const std::size_t at = 1024 - kItem + end_past_page;
        bytes.replace(kLeaf + at, kItem - end_past_page, valid_, slot_at(valid_, kLeaf, 5), kItem - end_past_page);
        put16(bytes, kLeaf + 2 + 2 * 5, static_cast<int>(at));
        testsupport::write_file("IDX.ntx", bytes);
        if (end_past_page == 0) {
            EXPECT_EXIT(
                {
                    exercise();
                    std::_Exit(0);
                },
                testing::ExitedWithCode(0), "");
        } else {
            EXPECT_EXIT(exercise(), testing::ExitedWithCode(3), "Ошибка чтения узла");
        }
    }
}

TEST_F(Damage, GotoAndTopReadPagesWithTheirOwnTexts) {
    std::string bytes = valid_;
    put16(bytes, 3072, 70);  // the last leaf
    testsupport::write_file("IDX.ntx", bytes);
    EXPECT_EXIT(
        {
            Dbfuse("T", "IDX", "KEY", 0);
            Dbfgoto(sorted_items(keys_).back().recno);
        },
        testing::ExitedWithCode(3), literally("Ntxgorec - Ошибка чтения узла..."));
    testsupport::write_file("IDX.ntx", valid_);
    EXPECT_EXIT(
        {
            Dbfuse("T", "IDX", "KEY", 0);
            const int fd = ::open("IDX.ntx", O_WRONLY);
            ::pwrite(fd, "\xff\x7f", 2, 1024);  // the first leaf, after it was read
            ::close(fd);
            Ntxtop();
        },
        testing::ExitedWithCode(3), literally("Ntxtop - Ошибка чтения узла..."));
}

TEST_F(Damage, AHeaderThatNoLongerMatchesIsRebuilt) {
    struct Case {
        const char *name;
        void (*damage)(std::string &);
    };
    for (const Case &c : std::vector<Case>{
             {"expression without its NUL", [](std::string &b) { b.replace(22, 257, std::string(257, 'K')); }},
             {"a file shorter than its header", [](std::string &b) { b.resize(100); }},
             {"stamp and pages overwritten", [](std::string &b) { b.replace(270, 2000, std::string(2000, '\x55')); }},
         }) {
        SCOPED_TRACE(c.name);
        std::string bytes = valid_;
        c.damage(bytes);
        testsupport::write_file("IDX.ntx", bytes);
        Dbfuse("T", "IDX", "KEY", 0);
        EXPECT_EQ(Cur_db->changed, 1);
        std::vector<int> seen;
        for (Ntxtop(); !Dbfeof(); Ntxskip(1)) seen.push_back(Dbfrecno());
        EXPECT_EQ(seen.size(), 98u);
        Dbf_close(nullptr);
    }
}

TEST_F(Damage, RandomDamageEndsInAnAnswerOrAClearError) {
    // Each damaged file is tried in a child process; anything but a normal end
    // or the SYSERR status (a signal, a sanitizer report) fails.
    std::mt19937 random(1234);
    const int rounds = 400;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = valid_;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            const std::size_t page = 1024 * (1 + random() % 4);
            switch (random() % 4) {
                case 0:  // any byte of a page
                    bytes[page + random() % 1024] = static_cast<char>(random());
                    break;
                case 1:  // the item count
                    put16(bytes, page, static_cast<int>(random() % 120) - 10);
                    break;
                case 2:  // an offset-table entry
                    put16(bytes, page + 2 + 2 * (random() % 51), static_cast<int>(random() % 1100));
                    break;
                default:  // a child offset
                    put32(bytes, slot_at(bytes, page, static_cast<int>(random() % 3)),
                          static_cast<int32_t>(1024 * (random() % 7) + (random() % 3 == 0 ? random() % 1024 : 0)));
            }
        }
        if (random() % 10 == 0) put16(bytes, 14 + 4 * (random() % 2), static_cast<int>(random() % 400));
        testsupport::write_file("IDX.ntx", bytes);

        testsupport::ChildProcess child([&] {
            const int quiet = ::open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(quiet, 2);
            exercise();
            ::_exit(0);
        }, std::chrono::seconds(20));
        ASSERT_GE(child.pid(), 0);
        const int status = child.wait();
        EXPECT_FALSE(child.timed_out()) << "round " << round << " did not end";
        const bool normal = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
        EXPECT_TRUE(normal) << "round " << round << ", status " << status << "\n"
                            << testsupport::read_file("child.err");
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) ++refused;
        if (!normal) break;
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace ntxtest
