// Date and time texts of the local clock (DATESTR, TIMESTR) and reading a date back (DATEPAD6, DATEPARSE).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "toolkit/datetime.h"

enum { DATE_BUFFER = 11, TIME_BUFFER = 9 };

static std::time_t clock_now(void)
{
    return std::time(nullptr);
}

std::time_t (*Datetime_clock)(void) = clock_now;

// Length of what snprintf left in the buffer (it cuts at the bound the callers' buffers are known to have).
static int written_length(char *buffer, int written)
{
    if (written < 0)
        buffer[0] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

static std::tm local_now()
{
    std::time_t now = Datetime_clock();
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

int DATESTR(char *buffer, int mode)
{
    std::tm now = local_now();
    int year = now.tm_year + 1900;
    int month = now.tm_mon + 1;
    int day = now.tm_mday;
    int short_year = now.tm_year >= 100 ? now.tm_year - 100 : now.tm_year;
    int16_t form = static_cast<int16_t>(mode);
    int written;
    if (form == 0)
        written = std::snprintf(buffer, DATE_BUFFER, "%02d%02d%02d", short_year, month, day);
    else if (form < 100)
        written = std::snprintf(buffer, DATE_BUFFER, "%02d/%02d/%02d", day, month, short_year);
    else if (form == 100)
        written = std::snprintf(buffer, DATE_BUFFER, "%04d%02d%02d", year, month, day);
    else
        written = std::snprintf(buffer, DATE_BUFFER, "%02d/%02d/%04d", day, month, year);
    return written_length(buffer, written);
}

int TIMESTR(char *buffer, int separators, int seconds)
{
    std::tm now = local_now();
    bool with_separators = static_cast<int16_t>(separators) != 0;
    bool with_seconds = seconds != 0;
    int written;
    if (!with_seconds && !with_separators)
        written = std::snprintf(buffer, TIME_BUFFER, "%02d%02d", now.tm_hour, now.tm_min);
    else if (!with_seconds)
        written = std::snprintf(buffer, TIME_BUFFER, "%02d.%02d", now.tm_hour, now.tm_min);
    else if (!with_separators)
        written = std::snprintf(buffer, TIME_BUFFER, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
    else
        written = std::snprintf(buffer, TIME_BUFFER, "%02d.%02d.%02d", now.tm_hour, now.tm_min, now.tm_sec);
    return written_length(buffer, written);
}

int DATEPAD6(char *text)
{
    std::size_t length = std::strlen(text);
    if (length >= 6)
        return static_cast<int>(length);
    std::memmove(text + (6 - length), text, length);
    std::memset(text, '0', 6 - length);
    text[6] = '\0';
    return 6;
}

void DATEPARSE(char *text, int *day, int *month, int *year)
{
    if (DATEPAD6(text) == 6) {
        int short_year = 0;
        if (std::sscanf(text, "%2d%2d%2d", &short_year, month, day) >= 1)
            *year = short_year + (short_year <= 90 ? 2000 : 1900);
    } else {
        std::sscanf(text, "%4d%2d%2d", year, month, day);
    }
}
