// Getfld, Dbfvalues and the small facts of the current table.
#include <cassert>

#include "dbf/engine.h"
#include "ntx/ntx.h"
#include "toolkit/cp866.h"

namespace {

char Empty_text[1] = "";

char *found(Field *field) {
    // Register rule 5: a value is never longer than its field.
    assert(field->value == nullptr || field->value[field->length] == '\0');
    Fld_type = field->type;
    Fld_len = field->length;
    Fld_dec = field->decimals;
    return field->value;
}

// Register rule 9: the controlling slot is none or one of the area's own.
[[maybe_unused]] bool controlling_is_chained(const T_obl *area) {
    if (area->controlling == nullptr) return true;
    for (const Ntobl *slot = area->first_slot; slot != nullptr; slot = slot->Sled) {
        if (slot == area->controlling) return true;
    }
    return false;
}

}  // namespace

char *Getfld(const char *name, int number) {
    if (Cur_db == nullptr) return Empty_text;
    if (name != nullptr && name[0] != '\0') {
        for (int i = 0; i < Cur_db->field_count; ++i) {
            if (SZCMP(Cur_db->fields[i].name, name) == 0) return found(&Cur_db->fields[i]);
        }
        Dbf_fail("Getfld - Нет поля с указанным именем: ", name, SYSERR_NO_FIELD);
    }
    if (number == 0) number = 1;
    if (number < 0 || number > Cur_db->field_count) SYSERR("Getfld - Нет поля с указанным номером..", SYSERR_NO_FIELD);
    return found(&Cur_db->fields[number - 1]);
}

char *Dbfname(void) { return Cur_obl != nullptr && Cur_db != nullptr ? Cur_db->name : Empty_text; }

int Dbfvalues(Marray *list) {
    if (Cur_db == nullptr) return 0;
    const int count = Cur_db->field_count;
    if (M_LEN(*list) < count) M_ASIZE(list, count);
    for (int i = 1; i <= count; ++i) (*list)[i] = Cur_db->fields[i - 1].value;
    return count;
}

int32_t Dbfcount(void) {
    if (Cur_db == nullptr) return 0;
    return Cur_db->header.count;
}

int32_t Dbfrecno(void) { return Cur_db != nullptr ? Cur_db->recno : 0; }

int Dbfeof(void) { return Eof_flag; }

int Dbfbof(void) { return Bof_flag; }

int Dbf_index_mode(void) {
    assert(Cur_obl == nullptr || controlling_is_chained(Cur_obl));
    return Cur_obl != nullptr && Cur_obl->controlling != nullptr && Cur_obl->controlling->handle > 0;
}
