// Dbfvisible and Dbfscope: the deletion flag with the filter, and the key range of the scope.
#include <cstring>

#include "dbf/engine.h"

int Dbfvisible(void) {
    if (Cur_db == nullptr) return 0;
    if (!Show_deleted && Cur_db->current[0] == '*') return 0;
    return Dbffilter();
}

int Dbfscope(const char *key) {
    if (Cur_db == nullptr || Cur_db->scope_marker == nullptr) return 1;
    if (key == nullptr) key = "";
    // strncmp compares as unsigned bytes and stops at a key shorter than the bound.
    const char *top = Cur_db->scope_top != nullptr ? Cur_db->scope_top : "";
    const int t = std::strncmp(top, key, std::strlen(top));
    const char *bottom = Cur_db->scope_bottom;
    if (bottom == nullptr) return t == 0 ? 1 : 0;
    const int b = std::strncmp(bottom, key, std::strlen(bottom));
    return t > 0 || b < 0 ? 0 : 1;
}
