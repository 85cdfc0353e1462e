// Counted integer arrays (Iarray, Larray): element 0 holds the count, values are 1-based.
#include "toolkit/hstr.h"

static int32_t *counted_resize(int32_t **array, int count, const char *label)
{
    // A negative count has no block of its size (element 0 would lie outside it).
    if (count < 0)
        SYSERR(label, SYSERR_NO_MEMORY);
    int old_count = *array != nullptr ? (*array)[0] : -1;
    std::size_t n = static_cast<std::size_t>(count);
    int32_t *fresh = static_cast<int32_t *>(Heap_alloc((n + 1) * sizeof(int32_t)));
    if (fresh == nullptr)
        SYSERR(label, SYSERR_NO_MEMORY);
    for (int i = 1; i <= count; i++)
        fresh[i] = i <= old_count ? (*array)[i] : 0;
    fresh[0] = count;
    if (*array != nullptr)
        Heap_free(*array);
    *array = fresh;
    return fresh;
}

Iarray I_ASIZE(Iarray *array, int count)
{
    return counted_resize(array, count, "I_ASIZE:");
}

int I_LEN(Iarray array)
{
    return array != nullptr ? array[0] : -1;
}

void I_FREE(Iarray *array)
{
    if (*array != nullptr)
        Heap_free(*array);
    *array = nullptr;
}

Larray L_ASIZE(Larray *array, int count)
{
    return counted_resize(array, count, "L_ASIZE:");
}

// An Larray has the same layout as an Iarray here (both 32-bit).
int L_LEN(Larray array)
{
    return I_LEN(array);
}

void L_FREE(Larray *array)
{
    I_FREE(array);
}
