// Cutting a text into items at a separator.
#include "app/load/split.h"

namespace app {

std::vector<std::string> split_items(std::string_view text, char separator) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> items;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find(separator, position);
        if (end == std::string_view::npos) end = text.size();
        items.emplace_back(text.substr(position, end - position));
        position = end + 1;
    }
    return items;
}

}  // namespace app
