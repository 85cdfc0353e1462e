// The ASCII comparison that ignores letter case: ascii_same.
#include "toolkit/ascii.h"

bool ascii_same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    return true;
}
