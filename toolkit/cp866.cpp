// cp866 upper-casing, the name comparison SZCMP, the pattern search STRAT and DOS2WIN, whose last row follows the code pages' tables.
#include <cstring>

#include "toolkit/codepages.h"
#include "toolkit/cp866.h"

char UPCH866(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x61 && byte <= 0x7A)
        byte -= 0x20;
    else if (byte >= 0xA0 && byte <= 0xAF)
        byte -= 0x20;
    else if (byte >= 0xE0 && byte <= 0xEF)
        byte -= 0x50;
    else if (byte == 0xF3 || byte == 0xF5)
        byte -= 0x01;
    return static_cast<char>(byte);
}

char *UPPER866(char *text)
{
    for (char *c = text; *c != '\0'; c++)
        *c = UPCH866(*c);
    return text;
}

int SZCMP(const char *a, const char *b)
{
    std::size_t i = 0;
    while (a[i] != '\0' && b[i] != '\0' && UPCH866(a[i]) == UPCH866(b[i]))
        i++;
    std::size_t j = i;
    bool b_ended = b[i] == '\0';
    if (a[i] == '\0')
        while (b[j] == ' ')
            j++;
    if (b_ended)
        while (a[i] == ' ')
            i++;
    signed char left = static_cast<signed char>(a[i]);
    signed char right = static_cast<signed char>(b[j]);
    if (left < right)
        return -1;
    return left > right ? 1 : 0;
}

int STRAT(const char *text, const char *pattern, int start)
{
    std::size_t pattern_length = std::strlen(pattern);
    if (pattern_length == 0)
        return 0;
    std::size_t text_length = std::strlen(text);
    for (std::size_t p = static_cast<std::size_t>(start); p + pattern_length <= text_length; p++) {
        std::size_t k = 0;
        while (k < pattern_length && UPCH866(text[p + k]) == UPCH866(pattern[k]))
            k++;
        if (k == pattern_length)
            return static_cast<int>(p + 1);
    }
    return 0;
}

// Ё, ё, Є, є, Ї, ї, Ў, ў and the signs of cp866's last row that cp1251 also
// has go to their places there: left as they were they would read as other
// letters (ё as р).
static constexpr unsigned char last_row_to_win(unsigned char byte)
{
    const char16_t character = CP866_UNICODE[byte - 0x80];
    for (unsigned place = 0; place < 128; place++)
        if (CP1251_UNICODE[place] == character)
            return static_cast<unsigned char>(0x80 + place);
    return byte;
}

static constexpr unsigned char dos_to_win(unsigned char byte)
{
    if (byte == 0x49)
        return 0xB2;
    if (byte == 0x69)
        return 0xB3;
    if (byte >= 0x80 && byte <= 0xAF)
        return static_cast<unsigned char>(byte + 0x40);
    if (byte >= 0xC0 && byte <= 0xCF)
        return static_cast<unsigned char>(byte - 0x10);
    if (byte >= 0xE0 && byte <= 0xEF)
        return static_cast<unsigned char>(byte + 0x10);
    if (byte >= 0xF0)
        return last_row_to_win(byte);
    return byte;
}

struct DosToWinTable {
    unsigned char bytes[256];
};

static constexpr DosToWinTable make_dos_to_win_table()
{
    DosToWinTable table{};
    for (unsigned byte = 0; byte < 256; byte++)
        table.bytes[byte] = dos_to_win(static_cast<unsigned char>(byte));
    return table;
}

// Every record's text passes through here: one table look-up per byte.
static constexpr DosToWinTable kDosToWin = make_dos_to_win_table();

char *DOS2WIN(char *text)
{
    for (char *c = text; *c != '\0'; c++)
        *c = static_cast<char>(kDosToWin.bytes[static_cast<unsigned char>(*c)]);
    return text;
}
