// Positioning in natural order: Dbfsetrec, Dbfgoto, Ntxskip and Ntxtop, with the hand-over to the index engine.
#include <cassert>

#include "dbf/engine.h"
#include "ntx/ntx.h"

namespace {

// Brings n into 1..Dbfcount, setting the flag of the end it was beyond.
int32_t clamp(int32_t n) {
    if (n <= 0) {
        Bof_flag = 1;
        n = 1;
    }
    if (n > Dbfcount()) {
        Eof_flag = 1;
        n = Dbfcount();
    }
    return n;
}

}  // namespace

int Dbfsetrec(int32_t recno) {
    if (Cur_db == nullptr) return 0;
    // With any slot, even a placeholder, the flags are the index navigation's.
    if (Cur_obl->controlling == nullptr) Eof_flag = Bof_flag = 0;
    Cur_db->recno = clamp(recno);
    Dbfread();
    // Register rule 4: the record number stays inside the table.
    assert(Cur_db->recno >= 0 && Cur_db->recno <= Dbfcount());
    return 0;
}

int Dbfgoto(int32_t recno) {
    if (Cur_db == nullptr) return 0;
    Eof_flag = Bof_flag = 0;
    const int32_t n = clamp(recno);
    Cur_db->recno = n;
    Dbfread();
    if (Dbf_index_mode()) Ntxgorec(Cur_obl->controlling->key, n);
    return 0;
}

void Ntxskip(int32_t count) {
    if (Cur_db == nullptr) return;
    if ((Eof_flag && count > 0) || (Bof_flag && count < 0)) return;
    if (Dbf_index_mode()) {
        Ntxskip_index(count);
        return;
    }
    Eof_flag = Bof_flag = 0;
    const int32_t start = Cur_db->recno;
    const int64_t wanted = count < 0 ? -static_cast<int64_t>(count) : count;
    const int32_t total = Dbfcount();
    for (int64_t passed = 0; passed < wanted;) {
        Cur_db->recno += count > 0 ? 1 : -1;
        if (Cur_db->recno <= 0) {
            Bof_flag = 1;
            break;
        }
        if (Cur_db->recno > total) {
            Eof_flag = 1;
            break;
        }
        Dbfread();
        if (Dbfvisible()) ++passed;
    }
    if (Eof_flag || Bof_flag) {
        Cur_db->recno = start;
        Dbfread();
    }
    assert(Cur_db->recno >= 0 && Cur_db->recno <= total);
}

int32_t Ntxtop(void) {
    if (Cur_db == nullptr) return 0;
    if (Dbfcount() == 0) {
        Eof_flag = Bof_flag = 1;
        Dbfblank();
        return 0;
    }
    Eof_flag = Bof_flag = 0;
    if (Dbf_index_mode()) {
        const int32_t reached = Ntxtop_index();
        // With a scope the index engine has already passed over hidden records.
        if (Cur_db->scope_marker != nullptr) return reached;
    } else {
        Dbfgoto(1);
    }
    while (!Eof_flag && !Dbfvisible()) Ntxskip(1);
    return Dbfrecno();
}
