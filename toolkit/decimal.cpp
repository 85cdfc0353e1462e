// Decimal text arithmetic: summi, szminus and the comparison szsravn.
#include <cstring>

#include "toolkit/decimal.h"
#include "toolkit/hstr.h"

static char *work_text(std::size_t size, const char *label)
{
    char *text = static_cast<char *>(Heap_alloc(size));
    if (text == nullptr)
        SYSERR(label, SYSERR_NO_MEMORY);
    return text;
}

static int result_value(const char *result)
{
    return result[0] == '-' ? -1 : static_cast<signed char>(result[0]);
}

int summi(char *r, const char *b, int exchange, int addition, int negation)
{
    std::size_t size = std::strlen(r) + std::strlen(b) + 2;
    char *first = work_text(size, "summi:");
    char *second = work_text(size, "summi:");
    std::strcpy(first, exchange ? b : r);
    std::strcpy(second, exchange ? r : b);

    szalign(first, second);
    int point = addition ? szadd(first, second) : szsub(first, second);

    char *digits = first;
    while (*digits == '0')
        digits++;
    if (point) {
        std::size_t end = std::strlen(digits);
        while (end > 0 && (digits[end - 1] == '0' || digits[end - 1] == '.')) {
            char last = digits[--end];
            digits[end] = '\0';
            if (last == '.')
                break;
        }
    }

    std::size_t to = 0;
    if (negation && *digits != '\0')
        r[to++] = '-';
    if (*digits == '-')
        r[to++] = *digits++;
    if (*digits == '.')
        r[to++] = '0';
    std::strcpy(r + to, digits);

    Heap_free(first);
    Heap_free(second);
    return result_value(r);
}

int szminus(char *a, const char *b)
{
    char *magnitude_b = work_text(std::strlen(b) + 1, "szminus:");
    std::strcpy(magnitude_b, b);
    int negative_a = szsign(a);
    int negative_b = szsign(magnitude_b);
    int result;
    if (!negative_a && !negative_b)
        result = summi(a, magnitude_b, 0, 0, 0);
    else if (!negative_a)
        result = summi(a, magnitude_b, 0, 1, 0);
    else if (!negative_b)
        result = summi(a, magnitude_b, 0, 1, 1);
    else
        result = summi(a, magnitude_b, 1, 0, 0);
    Heap_free(magnitude_b);
    return result;
}

int szsravn(const char *a, const char *b)
{
    // The room szminus needs: "" - ".9" gives "-0.9".
    char *difference = work_text(std::strlen(a) + std::strlen(b) + 3, "szsravn:");
    std::strcpy(difference, a);
    int result = szminus(difference, b);
    Heap_free(difference);
    return result;
}
