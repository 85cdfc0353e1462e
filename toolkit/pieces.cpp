// Pieces of texts and plain fills: SUBSTR, TOKEN, FILLCH and the blank test ISBLANK.
#include <cstring>

#include "toolkit/text.h"

char *SUBSTR(const char *text, Hstr *var, int position, int length)
{
    int text_length = static_cast<int>(std::strlen(text));
    if (length == 0)
        length = text_length;
    char *result = STRSIM(var, length, '\0');
    if (position >= 1 && position <= text_length) {
        int copied = 0;
        for (const char *from = text + position - 1; *from != '\0' && copied < length; from++)
            result[copied++] = *from;
    }
    return result;
}

char *TOKEN(const char *text, Hstr *var, int position, char delimiter)
{
    std::size_t text_length = std::strlen(text);
    char *result = STRSIM(var, text_length > 32767 ? -1 : static_cast<int>(text_length), '\0');
    if (position >= 1 && static_cast<std::size_t>(position) <= text_length) {
        std::size_t copied = 0;
        for (const char *from = text + position - 1; *from != '\0' && *from != delimiter; from++)
            result[copied++] = *from;
    }
    return result;
}

char *FILLCH(char *buffer, int count, char c)
{
    buffer[count] = '\0';
    for (int i = count - 1; i >= 0; i--)
        buffer[i] = c;
    return buffer;
}

int ISBLANK(const char *text)
{
    while (*text == ' ' || *text == '0' || *text == '.')
        text++;
    return *text == '\0' ? 1 : 0;
}
