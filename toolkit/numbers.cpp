// Integer texts: ITOS, ITOSN, ULTOS and reading one back with STOL.
#include <cstring>

#include "toolkit/text.h"

enum { DIGITS_MAX = 10 };  // every 32-bit value has at most ten decimal digits

// The digits of `magnitude`, most significant first, NUL-ended; 0 has no digits.
static std::size_t decimal_digits(uint32_t magnitude, char (&digits)[DIGITS_MAX + 1])
{
    char reversed[DIGITS_MAX];
    std::size_t count = 0;
    while (magnitude != 0) {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    for (std::size_t i = 0; i < count; i++)
        digits[i] = reversed[count - 1 - i];
    digits[count] = '\0';
    return count;
}

static uint32_t magnitude_of(int value)
{
    return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

char *ITOS(char *buffer, int value)
{
    char digits[DIGITS_MAX + 1];
    std::size_t count = decimal_digits(magnitude_of(value), digits);
    char *to = buffer;
    if (value < 0)
        *to++ = '-';
    std::memcpy(to, digits, count + 1);
    return buffer;
}

char *ITOSN(char *buffer, int value, int width)
{
    char digits[DIGITS_MAX + 1];
    std::size_t count = decimal_digits(magnitude_of(value), digits);
    int position = 0;
    if (value < 0)
        buffer[position++] = '-';
    buffer[width] = '\0';
    for (std::size_t next = 0; position < width; position++)
        buffer[position] = next < count ? digits[next++] : ' ';
    return buffer;
}

char *ULTOS(uint32_t value, Hstr *var, int width, char fill)
{
    char digits[DIGITS_MAX + 1];
    std::size_t count = decimal_digits(value, digits);
    if (count == 0) {
        digits[0] = '0';
        digits[1] = '\0';
        count = 1;
    }
    // Room for every digit even when they exceed the width: PADL never cuts.
    int room = static_cast<int>(count) > width ? static_cast<int>(count) : width;
    char *text = STRSIM(var, room, '\0');
    std::memcpy(text, digits, count + 1);
    NUMTRIM(text);
    return PADL(var, width, fill);
}

int32_t STOL(const char *text)
{
    bool negative = false;
    while (*text == ' ' || *text == '+' || *text == '-') {
        if (*text == '-')
            negative = true;
        text++;
    }
    // Unsigned arithmetic: a value beyond 32 bits wraps instead of overflowing.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}
