// The lines that say what became of a table's index files.
#include "app/cli/index_lines.h"

#include <algorithm>

namespace app {

namespace {

std::string parts_text(const std::vector<std::string> &parts) {
    std::string text;
    for (const std::string &part : parts) text += (text.empty() ? "" : ",") + part;
    return text;
}

}  // namespace

std::string index_line(const IndexResult &index, bool scripted) {
    switch (index.fate) {
    case IndexFate::Made:
        return "index " + index.name + " (" + parts_text(index.parts) + ") " + (scripted ? "written" : "made") +
               " from " + index.file + (index.reason.empty() ? "" : "; " + index.reason);
    case IndexFate::NotMade:
        return index.file + (index.key.empty() ? "" : " (" + index.key + ")") + ": no index: " + index.reason;
    case IndexFate::PassedOver: return index.file + " passed over: " + index.reason;
    }
    return "";
}

std::string index_counts(const std::vector<IndexResult> &indexes, bool scripted) {
    if (indexes.empty()) return "";
    const auto made = std::count_if(indexes.begin(), indexes.end(),
                                    [](const IndexResult &index) { return index.fate == IndexFate::Made; });
    const auto other = static_cast<long>(indexes.size()) - made;
    return ", " + std::to_string(made) + (made == 1 ? " index " : " indexes ") + (scripted ? "written" : "made") +
           (other > 0 ? ", " + std::to_string(other) + " not" : "");
}

std::string indexes_text(const std::vector<IndexResult> &indexes, bool scripted) {
    std::string text;
    for (const IndexResult &index : indexes) text += (text.empty() ? "" : "; ") + index_line(index, scripted);
    return text;
}

}  // namespace app
