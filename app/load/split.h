// Cutting a text into items at a separator, by the rule of the counted string lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Two separators in a row give an empty item, a leading separator an empty
// first item, a single trailing separator no empty last item; an empty text
// gives no item. The text ends at its first NUL, as a C text would.
std::vector<std::string> split_items(std::string_view text, char separator);

}  // namespace app
