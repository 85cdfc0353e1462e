// An index build gives back every descriptor it opened: built alone, built on opening, and opened then closed.
#include <dirent.h>

#include "ntx_fixture.h"

namespace ntxtest {
namespace {

class BuildDescriptors : public NtxTest {};

int open_descriptors() {
    int count = 0;
    DIR *folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    while (dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count - 1;  // the folder's own
}

TEST_F(BuildDescriptors, EveryDescriptorOfABuildIsClosed) {
    write_keys("T", make_keys(3000, 6, 11), 6);
    const int before = open_descriptors();
    ASSERT_GT(before, 0);

    Dbfuse("T", nullptr, nullptr, 0);
    const int with_table = open_descriptors();
    EXPECT_EQ(Ntx_creat("KEY", "ALONE", 100, -1), 0);
    EXPECT_TRUE(std::filesystem::exists("ALONE.ntx"));
    EXPECT_EQ(open_descriptors(), with_table) << "a build of its own file";
    Dbf_close(nullptr);
    EXPECT_EQ(open_descriptors(), before);

    Dbfuse("T", "BUILT", "KEY", 0);  // missing, so built on opening
    EXPECT_EQ(open_descriptors(), before + 2) << "the table and its one index";
    Dbf_close(nullptr);
    EXPECT_EQ(open_descriptors(), before);

    Dbfuse("T", "BUILT", "KEY", 0);
    Dbf_close(nullptr);
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace ntxtest
