// Counted string lists: element 0 is the "INI*" header carrying the count, items are 1-based.
#include <cstdarg>
#include <cstring>

#include "toolkit/hstr.h"
#include "toolkit/text.h"

enum { MARRAY_MAX_COUNT = 99999, MARRAY_HEADER_SIZE = 12, MARRAY_COUNT_WIDTH = 5 };

Marray M_ASIZE(Marray *list, int count)
{
    // A count that does not fit the header's five columns is refused before anything moves.
    if (count < 0 || count > MARRAY_MAX_COUNT)
        SYSERR("M_ASIZE:", SYSERR_NO_MEMORY);
    int old_count = M_LEN(*list);
    std::size_t n = static_cast<std::size_t>(count);
    Marray fresh = static_cast<Marray>(Heap_alloc((n + 1) * sizeof(char *)));
    char *header = static_cast<char *>(Heap_alloc(MARRAY_HEADER_SIZE));
    if (fresh == nullptr || header == nullptr)
        SYSERR("M_ASIZE:", SYSERR_NO_MEMORY);

    Marray old = *list;
    for (int i = 1; i <= count; i++)
        fresh[i] = i <= old_count ? old[i] : nullptr;
    for (int i = count + 1; i <= old_count; i++)
        STRFREE(&old[i]);

    std::memset(header, 0, MARRAY_HEADER_SIZE);
    std::memcpy(header, "INI*", 4);
    ITOSN(header + 4, count, MARRAY_COUNT_WIDTH);
    fresh[0] = header;

    // A list with a foreign header is not ours to free.
    if (old_count >= 0) {
        STRFREE(&old[0]);
        Heap_free(old);
    }
    *list = fresh;
    return fresh;
}

int M_LEN(Marray list)
{
    if (list == nullptr || list[0] == nullptr || std::strncmp(list[0], "INI", 3) != 0)
        return -1;
    // A header cut short after "INI" has no count to read.
    if (list[0][3] == '\0')
        return 0;
    return static_cast<int>(STOL(list[0] + 4));
}

int M_ADD(Marray *list, const char *text)
{
    int count = M_LEN(*list);
    if (count < 0)
        count = 0;
    M_ASIZE(list, count + 1);
    STRCPY(&(*list)[count + 1], text);
    return count + 1;
}

int M_SPLIT(const char *text, Marray *list, char separator)
{
    M_ASIZE(list, 0);
    if (text == nullptr)
        return 0;
    std::size_t length = std::strlen(text);
    Hstr item = nullptr;
    for (std::size_t position = 0; position < length;) {
        TOKEN(text, &item, static_cast<int>(position + 1), separator);
        M_ADD(list, item);
        position += std::strlen(item) + 1;
    }
    STRFREE(&item);
    return M_LEN(*list);
}

void M_FREE(Marray *list)
{
    if (*list == nullptr)
        return;
    int count = M_LEN(*list);
    for (int i = 0; i <= count; i++)
        STRFREE(&(*list)[i]);
    Heap_free(*list);
    *list = nullptr;
}

void M_FREEALL(Marray *first, ...)
{
    va_list lists;
    va_start(lists, first);
    for (Marray *list = first; list != nullptr; list = va_arg(lists, Marray *))
        M_FREE(list);
    va_end(lists);
}
