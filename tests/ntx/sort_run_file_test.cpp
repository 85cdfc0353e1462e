// The sort's run file is its own: a fresh name, no link followed, two builds in one folder, a full disk in the merge.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "ntx_fixture.h"
#include "sort_support.h"
#include "tests/support/child_process.h"

namespace ntxtest {
namespace {

using SortRunFile = NtxTest;

// Watches the sort's temporary file from outside: during a build through a key function,
// afterwards by listing the folder, and in child processes for parallel builds and a limited file
// size. The key function has no way to return what it saw, so it leaves it in Seen_during, which
// the test reads after the build. The helper build closes the table before it reads the tree, and
// the tests compare that tree with the sorted keys.
struct Seen {
    std::vector<std::string> names;
    bool owner_only = true;
    bool regular = true;
};
Seen Seen_during;

// A key function that looks at the folder while the keys are collected.
int look_at_the_folder(const char *, Hstr *) {
    // Each call replaces the names, so the last look stays; the two flags only ever go from true
    // to false, so one bad look is remembered.
    Seen_during.names = run_files_in(".");
    for (const std::string &name : Seen_during.names) {
        struct stat facts;
        ::lstat(name.c_str(), &facts);
        // The facts come from lstat, which describes a link itself, so a link to a regular file
        // would fail here.
        Seen_during.regular = Seen_during.regular && S_ISREG(facts.st_mode);
        Seen_during.owner_only = Seen_during.owner_only && (facts.st_mode & 0777) == 0600;
    }
    return 0;
}

// The index takes the table's name. The table is opened without indexes, so Ntx_creat with handle
// -1 is the only build.
Tree build(const std::string &table, const std::string &expression = "KEY") {
    Dbfuse(table.c_str(), nullptr, nullptr, 0);
    EXPECT_EQ(Ntx_creat(expression.c_str(), table.c_str(), 100, -1), 0);
    Dbf_close(nullptr);
    return Tree(table + ".ntx");
}

TEST_F(SortRunFile, ABuildMakesAFileOfItsOwnThatOnlyItsOwnerReads) {
    // A file with the plain name is put in the way. run_files_in wants names of 13 characters and
    // does not list it.
    testsupport::write_file("tmp.srt", "someone else's");
    const auto keys = make_keys(2000, 10, 21);
    write_keys("T", keys, 10);
    // The function is reached through #LOOK in the expression and adds nothing to the key, so the
    // plain keys remain the expected result.
    Ntxsetkeyfn(look_at_the_folder);
    EXPECT_TRUE(same_items(build("T", "KEY+#LOOK").sequence, sorted_items(keys)));
    ASSERT_EQ(Seen_during.names.size(), 1u);
    EXPECT_NE(Seen_during.names[0], "tmp.srt");
    EXPECT_TRUE(Seen_during.regular);
    EXPECT_TRUE(Seen_during.owner_only);
    // The run file is gone once the build has ended.
    EXPECT_EQ(run_files_in("."), std::vector<std::string>{});
    EXPECT_EQ(testsupport::read_file("tmp.srt"), "someone else's");
}

TEST_F(SortRunFile, ALinkNamedLikeTheRunFileIsNotFollowed) {
    testsupport::write_file("target", "must stay");
    ASSERT_EQ(::symlink("target", "tmp.srt"), 0);
    const auto keys = make_keys(5000, 10, 22);
    write_keys("T", keys, 10);
    EXPECT_TRUE(same_items(build("T").sequence, sorted_items(keys)));
    EXPECT_EQ(testsupport::read_file("target"), "must stay");
    // Had the sort replaced the link with a file of its own, the target would be unharmed too, so
    // the link itself is checked as well.
    struct stat facts;
    ASSERT_EQ(::lstat("tmp.srt", &facts), 0);
    EXPECT_TRUE(S_ISLNK(facts.st_mode));
}

TEST_F(SortRunFile, TwoBuildsInOneFolderAtOnceBothSucceed) {
    // Different key lengths and counts make a mix-up of the two run files show in the trees.
    const auto keys_a = make_keys(120000, 10, 23), keys_b = make_keys(90000, 14, 24);
    write_keys("A", keys_a, 10);
    write_keys("B", keys_b, 14);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<std::unique_ptr<testsupport::ChildProcess>> builds;
    for (const char *table : {"A", "B"}) {
        builds.push_back(std::make_unique<testsupport::ChildProcess>([&] {
            // Both wait for the pipe to close, so that their sorts overlap.
            char byte;
            ::close(start[1]);
            // A read gives 0 only when every write end is closed. The child therefore closes its
            // own copy first, and the parent closes the last one after both children exist.
            if (::read(start[0], &byte, 1) != 0) ::_exit(2);
            Dbfuse(table, nullptr, nullptr, 0);
            Ntx_creat("KEY", table, 100, -1);
            Dbf_close(nullptr);
            ::_exit(0);
        }, std::chrono::seconds(40)));
    }
    ::close(start[0]);
    ::close(start[1]);
    // The exit status separates a failed start, which is 2, from an error in the build itself.
    for (auto &child : builds) {
        const int status = child->wait();
        EXPECT_FALSE(child->timed_out());
        EXPECT_EQ(testsupport::exit_status(status), 0) << status;
    }
    EXPECT_TRUE(same_items(Tree("A.ntx").sequence, sorted_items(keys_a)));
    EXPECT_TRUE(same_items(Tree("B.ntx").sequence, sorted_items(keys_b)));
    EXPECT_EQ(run_files_in("."), std::vector<std::string>{});
}

TEST_F(SortRunFile, AFullDiskInTheMergeEndsTheBuildBeforeAnyIndexFile) {
    // Merging three runs two at a time writes a second copy after the first.
    write_keys("T", make_keys(731 * 3, 10, 25), 10);
    // The second half of the test passes this file to the build by an open handle; its text must
    // survive the failure.
    testsupport::write_file("OLD.ntx", "the index as it was");
    // The fan-in and the size limit are set inside the child and end with it.
    EXPECT_EXIT(
        {
            Sort_fan_in = 2;
            Dbfuse("T", nullptr, nullptr, 0);
            limit_file_size(731 * 3 * 14 + 1000);
            Ntx_creat("KEY", "IDX", 100, -1);
        },
        testing::ExitedWithCode(3), "Sort_rewind - " + literally("Ошибка записи в файл ") + "tmp.{6}\\.srt");
    struct stat facts;
    // The merge failed before the index was created, so there is no half-written file to be opened
    // later.
    EXPECT_NE(::stat("IDX.ntx", &facts), 0);
    // The same failure with an index that already exists: the build gets its handle and must not
    // write to it before the merge is done.
    EXPECT_EXIT(
        {
            Sort_fan_in = 2;
            Dbfuse("T", nullptr, nullptr, 0);
            const int handle = ::open("OLD.ntx", O_RDWR);
            limit_file_size(731 * 3 * 14 + 1000);
            Ntx_creat("KEY", "OLD", 100, handle);
        },
        testing::ExitedWithCode(3), "Sort_rewind - " + literally("Ошибка записи в файл ") + "tmp.{6}\\.srt");
    EXPECT_EQ(testsupport::read_file("OLD.ntx"), "the index as it was");
}

}  // namespace
}  // namespace ntxtest
