// In-place text shaping: RTRIM, ALLTRIM, NUMTRIM and RJUST.
#include <cstring>

#include "toolkit/text.h"

static bool is_trailing_space(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

char *RTRIM(char *text)
{
    std::size_t length = std::strlen(text);
    while (length > 0 && is_trailing_space(text[length - 1]))
        text[--length] = '\0';
    return text;
}

char *ALLTRIM(char *text)
{
    RTRIM(text);
    std::size_t blanks = 0;
    while (text[blanks] == ' ')
        blanks++;
    if (blanks > 0)
        std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
    return text;
}

void NUMTRIM(char *text)
{
    std::size_t work = text[0] == '-' ? 1 : 0;
    std::size_t from = work;
    while (text[from] == '0' || text[from] == '+' || text[from] == ' ')
        from++;
    std::size_t rest = std::strlen(text + from);
    bool has_point = std::memchr(text + from, '.', rest) != nullptr;
    std::memmove(text + work, text + from, rest + 1);
    if (!has_point)
        return;
    // The point lies after `work`, so the walk back always ends at it or before it.
    for (std::size_t end = work + rest; end > work; end--) {
        char last = text[end - 1];
        if (last != '0' && last != '.')
            break;
        text[end - 1] = '\0';
        if (last == '.')
            break;
    }
}

char *RJUST(char *text)
{
    std::ptrdiff_t last = static_cast<std::ptrdiff_t>(std::strlen(text)) - 1;
    std::ptrdiff_t source = last;
    while (source >= 0 && text[source] == ' ')
        source--;
    // source never passes destination, so every character is read before it is overwritten.
    for (std::ptrdiff_t destination = last; destination >= 0; destination--, source--)
        text[destination] = (source < 0 || text[source] == ' ') ? '0' : text[source];
    return text;
}
