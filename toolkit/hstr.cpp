// Heap strings: assigning, filling, padding, joining two texts and freeing.
#include <cstring>

#include "toolkit/hstr.h"

enum { HSTR_MAX_LENGTH = 32767 };

// Resizes the variable's block to `size` bytes, or ends the program with `label`.
static char *hstr_resize(Hstr *var, std::size_t size, const char *label)
{
    char *block = static_cast<char *>(Heap_realloc(*var, size));
    if (block == nullptr)
        SYSERR(label, SYSERR_NO_MEMORY);
    *var = block;
    return block;
}

char *STRCPY(Hstr *var, const char *source)
{
    std::size_t size = source != nullptr ? std::strlen(source) + 1 : 1;
    char *block = hstr_resize(var, size, "STRCPY:");
    block[0] = '\0';
    if (source != nullptr)
        std::memcpy(block, source, size);
    return block;
}

char *STRSIM(Hstr *var, int count, char fill)
{
    // A count outside the 16-bit length range would address outside the block.
    if (count < 0 || count > HSTR_MAX_LENGTH)
        SYSERR("STRSIM:", SYSERR_NO_MEMORY);
    char *block = hstr_resize(var, static_cast<std::size_t>(count) + 1, "STRSIM:");
    block[count] = '\0';
    std::memset(block, fill, static_cast<std::size_t>(count));
    return block;
}

char *STRNEW(int count)
{
    Hstr fresh = nullptr;
    return STRSIM(&fresh, count, '\0');
}

char *PADL(Hstr *var, int width, char fill)
{
    std::size_t length = *var != nullptr ? std::strlen(*var) : 0;
    if (width < 0 || length >= static_cast<std::size_t>(width))
        return *var;
    std::size_t w = static_cast<std::size_t>(width);
    char *block = hstr_resize(var, w + 1, "PADL:");
    std::memmove(block + (w - length), block, length);
    std::memset(block, fill, w - length);
    block[w] = '\0';
    return block;
}

char *PADR(Hstr *var, int width, char fill)
{
    // A negative width has no block of its size; refuse it like an oversized one.
    if (width < 0)
        SYSERR("PADR:", SYSERR_NO_MEMORY);
    std::size_t length = *var != nullptr ? std::strlen(*var) : 0;
    std::size_t w = static_cast<std::size_t>(width);
    char *block = hstr_resize(var, w + 1, "PADR:");
    block[w] = '\0';
    if (length < w)
        std::memset(block + length, fill, w - length);
    return block;
}

char *STRPLUS(Hstr *var, const char *a, const char *b)
{
    std::size_t length_a = a != nullptr ? std::strlen(a) : 0;
    std::size_t length_b = b != nullptr ? std::strlen(b) : 0;
    std::size_t total = length_a + length_b;
    char *block = STRSIM(var, total > HSTR_MAX_LENGTH ? -1 : static_cast<int>(total), '\0');
    if (length_a > 0)
        std::memcpy(block, a, length_a);
    if (length_b > 0)
        std::memcpy(block + length_a, b, length_b);
    return block;
}

char *STRCAT(Hstr *var, const char *text)
{
    Hstr current = nullptr;
    STRCPY(&current, *var);
    STRPLUS(var, current, text);
    STRFREE(&current);
    return *var;
}

void STRFREE(Hstr *var)
{
    if (*var != nullptr)
        Heap_free(*var);
    *var = nullptr;
}
