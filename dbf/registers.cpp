// The engine's process-wide state and the switching of the current area.
#include <cassert>

#include "dbf/engine.h"

T_obl Area0;
T_obl *Cur_obl = nullptr;
DB *Cur_db = nullptr;
int32_t Cur_fd = 0;
unsigned char Eof_flag = 0;
unsigned char Bof_flag = 0;
int64_t Cur_size = 0;
char Stamp[7];
char Fld_type = 0;
int32_t Fld_len = 0;
int32_t Fld_dec = 0;
unsigned char Show_deleted = 0;
int64_t Dbf_block_reads = 0;

Marray Dbf_ntx_names = nullptr;
Marray Dbf_ntx_keys = nullptr;
Hstr Dbf_ntx_file = nullptr;
Hstr Dbf_ntx_base = nullptr;
Hstr Dbf_ntx_scratch = nullptr;

void Dbf_save_area(void) {
    if (Cur_obl == nullptr) return;
    // Register rule 2 (dbf/README.md): the registers mirror the current area.
    assert(Cur_db == Cur_obl->table && Cur_fd == Cur_obl->handle);
    Cur_obl->eof = Eof_flag;
    Cur_obl->bof = Bof_flag;
    Cur_obl->size = Cur_size;
}

void Dbf_load_area(T_obl *area) {
    assert(area != nullptr && area->table != nullptr);
    Cur_obl = area;
    Cur_db = area->table;
    Cur_fd = area->handle;
    Eof_flag = area->eof;
    Bof_flag = area->bof;
    Cur_size = area->size;
}

void Dbf_take_stamp(const Dbf_header *header) {
    Stamp[0] = static_cast<char>(header->year);
    Stamp[1] = static_cast<char>(header->month);
    Stamp[2] = static_cast<char>(header->day);
    Stamp[3] = static_cast<char>(header->minute);
    Stamp[4] = static_cast<char>(header->second);
    Stamp[5] = static_cast<char>(header->second2);
    Stamp[6] = '\0';
}
