// The register rules' asserts: live in the Debug build (the sanitizer build), left out of the optimised ones.
#include "dbf_fixture.h"

namespace dbftest {
namespace {

using Invariants = DbfTest;

TEST(BuildFlags, OptimisedCodeIsBuiltWithoutAsserts) {
#if defined(__OPTIMIZE__) && !defined(NDEBUG)
    FAIL() << "an optimised build must define NDEBUG";
#endif
}

TEST_F(Invariants, ARegisterOutOfStepWithItsAreaStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are left out of this build";
#else
    write_numbered("t", 3);
    Dbfuse("t", nullptr, nullptr, 0);
    const int32_t handle = Cur_fd;
    Cur_fd = handle + 1000;
    EXPECT_DEATH(Dbfselect("t"), "Cur_fd == Cur_obl->handle");
    Cur_fd = handle;
#endif
}

}  // namespace
}  // namespace dbftest
