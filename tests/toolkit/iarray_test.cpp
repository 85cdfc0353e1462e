// Counted integer arrays: creating, resizing in both directions and freeing.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/hstr.h"

namespace {

std::vector<int32_t> values_of(int32_t *array)
{
    return std::vector<int32_t>(array + 1, array + 1 + array[0]);
}

template <typename Resize, typename Length, typename Free>
void check_counted_array(Resize resize, Length length, Free release)
{
    int32_t *array = nullptr;
    EXPECT_EQ(length(array), -1);
    resize(&array, 3);
    EXPECT_EQ(length(array), 3);
    EXPECT_EQ(values_of(array), (std::vector<int32_t>{0, 0, 0}));
    array[1] = 9;
    array[2] = 8;
    array[3] = 7;
    resize(&array, 2);
    EXPECT_EQ(values_of(array), (std::vector<int32_t>{9, 8}));
    resize(&array, 4);
    EXPECT_EQ(values_of(array), (std::vector<int32_t>{9, 8, 0, 0}));
    resize(&array, 0);
    EXPECT_EQ(length(array), 0);
    release(&array);
    EXPECT_EQ(array, nullptr);
    release(&array);
    EXPECT_EQ(array, nullptr);
}

TEST(CountedArrays, IarrayAndLarrayBehaveAlike)
{
    check_counted_array(I_ASIZE, I_LEN, I_FREE);
    check_counted_array(L_ASIZE, L_LEN, L_FREE);
}

}  // namespace
