// Installing and removing the current table's filter, scope and the Show_deleted switch.
#include "dbf/engine.h"

int Dbfsetfilter(const char *items, char separator) {
    if (Cur_db == nullptr) return -1;
    M_SPLIT(items != nullptr ? items : "", &Cur_db->filter, separator);
    return 0;
}

int Dbfclearfilter(void) {
    if (Cur_db == nullptr) return -1;
    M_FREE(&Cur_db->filter);
    return 0;
}

int Dbfsetscope(const char *top, const char *bottom) {
    if (Cur_db == nullptr) return -1;
    if (Cur_db->scope_marker == nullptr) {
        Cur_db->scope_marker = Heap_alloc(1);
        if (Cur_db->scope_marker == nullptr) SYSERR("Dbfsetscope:", SYSERR_NO_MEMORY);
    }
    STRCPY(&Cur_db->scope_top, top);
    if (bottom != nullptr) {
        STRCPY(&Cur_db->scope_bottom, bottom);
    } else {
        STRFREE(&Cur_db->scope_bottom);
    }
    return 0;
}

int Dbfclearscope(void) {
    if (Cur_db == nullptr) return -1;
    Heap_free(Cur_db->scope_marker);
    Cur_db->scope_marker = nullptr;
    STRFREEALL(&Cur_db->scope_top, &Cur_db->scope_bottom, nullptr);
    return 0;
}

void Dbfshowdeleted(int on) { Show_deleted = on != 0 ? 1 : 0; }
