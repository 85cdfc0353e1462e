// Reading a table file's structure through the library's trying face.
#include "app/load/table_structure.h"

#include <cstring>

#include "toolkit/text.h"

namespace app {

TableStructure::TableStructure(const std::string &name) {
    Dbf_refusal refused;
    take(Dbftrystruct(name.c_str(), &read_, &refused), refused);
}

TableStructure::TableStructure(const File &file) {
    Dbf_refusal refused;
    take(Dbf_try_structure(file.path.c_str(), &read_, &refused), refused);
}

void TableStructure::take(int result, const Dbf_refusal &refused) {
    if (result != 0) refusal_ = Refusal{RefusalKind::Table, refused.text, refused.code};
}

std::string TableStructure::field_name(int i) const {
    char name[sizeof read_.fields[i].name];
    std::memcpy(name, read_.fields[i].name, sizeof name);
    ALLTRIM(name);
    return name;
}

}  // namespace app
