// Building blocks of decimal text arithmetic: szsign, szalign, szadd, szsub.
#include <cstring>

#include "toolkit/decimal.h"

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int szsign(char *text)
{
    int negative = 0;
    std::size_t from = 0;
    while (text[from] != '\0' && !is_digit(text[from]) && text[from] != '.') {
        if (text[from] == '-')
            negative = 1;
        from++;
    }
    // A second point ends the number: the arithmetic below places fractions by one point,
    // and its results fit the callers' buffers only for such numbers.
    std::size_t to = 0;
    bool point_seen = false;
    while (is_digit(text[from]) || (text[from] == '.' && !point_seen)) {
        if (text[from] == '.')
            point_seen = true;
        text[to++] = text[from++];
    }
    text[to] = '\0';
    return negative;
}

// Length of the part from the first point to the end, the point included.
static std::size_t fraction_length(const char *text)
{
    const char *point = std::strchr(text, '.');
    return point != nullptr ? std::strlen(point) : 0;
}

static void extend_fraction(char *text, std::size_t extra)
{
    std::size_t length = std::strlen(text);
    if (extra > 0 && std::strchr(text, '.') == nullptr) {
        text[length++] = '.';
        extra--;
    }
    std::memset(text + length, '0', extra);
    text[length + extra] = '\0';
}

static void shift_right_with_zeros(char *text, std::size_t places)
{
    std::memmove(text + places, text, std::strlen(text) + 1);
    std::memset(text, '0', places);
}

void szalign(char *x, char *y)
{
    std::size_t fraction_x = fraction_length(x);
    std::size_t fraction_y = fraction_length(y);
    if (fraction_x < fraction_y)
        extend_fraction(x, fraction_y - fraction_x);
    else if (fraction_y < fraction_x)
        extend_fraction(y, fraction_x - fraction_y);
    std::size_t length_x = std::strlen(x);
    std::size_t length_y = std::strlen(y);
    if (length_x < length_y)
        shift_right_with_zeros(x, length_y - length_x);
    else if (length_y < length_x)
        shift_right_with_zeros(y, length_x - length_y);
}

int szadd(char *x, char *y)
{
    std::size_t n = std::strlen(x);
    int point = 0;
    int carry = 0;
    x[n + 1] = '\0';
    for (std::size_t k = n; k-- > 0;) {
        if (x[k] == '.') {
            x[k + 1] = '.';
            point = 1;
            continue;
        }
        int sum = (x[k] - '0') + (y[k] - '0') + carry;
        carry = sum > 9 ? 1 : 0;
        if (carry)
            sum -= 10;
        x[k + 1] = static_cast<char>('0' + sum);
    }
    x[0] = carry ? '1' : '0';
    return point;
}

int szsub(char *x, char *y)
{
    std::size_t n = std::strlen(x);
    bool negative = false;
    std::size_t first_difference = 0;
    while (first_difference < n && x[first_difference] == y[first_difference])
        first_difference++;
    if (first_difference < n && y[first_difference] > x[first_difference]) {
        for (std::size_t k = 0; k < n; k++) {
            char kept = x[k];
            x[k] = y[k];
            y[k] = kept;
        }
        negative = true;
    }
    int point = 0;
    x[n + 1] = '\0';
    for (std::size_t k = n; k-- > 0;) {
        if (y[k] > x[k]) {
            x[k] = static_cast<char>(x[k] + 10);
            for (std::size_t m = k; m-- > 0;) {
                if (x[m] == '0') {
                    x[m] = '9';
                } else if (x[m] != '.') {
                    x[m] = static_cast<char>(x[m] - 1);
                    break;
                }
            }
        }
        if (x[k] == '.') {
            x[k + 1] = '.';
            point = 1;
        } else {
            x[k + 1] = static_cast<char>('0' + (x[k] - y[k]));
        }
    }
    x[0] = '0';
    if (negative) {
        std::size_t k = 1;
        while (x[k] == '0')
            k++;
        if (x[k] != '\0')
            x[k - 1] = '-';
    }
    return point;
}
