// Dbfuse: opening a table into a new work area, with its index lists.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "dbf/engine.h"
#include "ntx/ntx.h"
#include "toolkit/text.h"

namespace {

T_obl *new_area(void) {
    if (Cur_obl == nullptr) {
        Area0.next = nullptr;
        Area0.table = nullptr;
        return &Area0;
    }
    Dbf_save_area();
    T_obl *last = Cur_obl;
    while (last->next != nullptr) last = last->next;
    T_obl *area = static_cast<T_obl *>(Heap_alloc(sizeof(T_obl)));
    if (area == nullptr) SYSERR("Dbfuse-T_obl:", SYSERR_NO_MEMORY);
    std::memset(area, 0, sizeof *area);
    last->next = area;
    return area;
}

void make_buffer(DB *db, int capacity) {
    const int32_t record_length = db->header.record_length;
    if (capacity < 0) SYSERR("Dbfuse-Buffer:", SYSERR_NO_MEMORY);
    if (capacity == 0) capacity = 2048 / record_length + 1;
    const int64_t size = static_cast<int64_t>(record_length) * capacity + 3;
    if (size > DBF_MAX_BUFFER) SYSERR("Dbfuse-Buffer:", SYSERR_NO_MEMORY);
    db->capacity = capacity;
    db->buffer = STRSIM(&db->buffer, static_cast<int>(size), '\0');
    db->current = db->buffer;
}

// Builds the missing index files of the list and opens every one of them.
void open_indexes(const char *ntx_list, const char *key_list) {
    M_SPLIT(ntx_list, &Dbf_ntx_names, '*');
    if (key_list != nullptr) M_SPLIT(key_list, &Dbf_ntx_keys, '*');
    const int count = M_LEN(Dbf_ntx_names);
    if (count != M_LEN(Dbf_ntx_keys)) {
        std::fputs("\nНесоответствие списков NTX и VI !", stdout);
        std::fflush(stdout);
        return;
    }
    for (int j = 1; j <= count; ++j) {
        const char *item = Dbf_ntx_names[j];
        if (ISBLANK(item)) {
            Ntxfikt();
            continue;
        }
        TOKEN(item, &Dbf_ntx_file, 1, '.');
        if (j == 1) {
            STRCPY(&Dbf_ntx_base, Dbf_ntx_file);
        } else if (Dbf_ntx_file[0] == '&') {
            STRPLUS(&Dbf_ntx_scratch, Dbf_ntx_base ? Dbf_ntx_base : "", Dbf_ntx_file + 1);
            STRCPY(&Dbf_ntx_file, Dbf_ntx_scratch);
        }
        STRCAT(&Dbf_ntx_file, ".ntx");
        if (!FEXIST(Dbf_ntx_file)) Ntx_creat(Dbf_ntx_keys[j], Dbf_ntx_file, 100, -1);
        Ntxuse(Dbf_ntx_file, Dbf_ntx_keys[j]);
    }
}

}  // namespace

int Dbf_largest_capacity(int32_t record_length) {
    if (record_length <= 0 || record_length > DBF_MAX_BUFFER - 3) return 1;
    return (DBF_MAX_BUFFER - 3) / record_length;
}

char *Dbfuse(const char *name, const char *ntx_list, const char *key_list, int capacity) {
    if (name == nullptr) name = "";
    T_obl *area = new_area();
    Cur_obl = area;

    DB *db = static_cast<DB *>(Heap_alloc(sizeof(DB)));
    if (db == nullptr) SYSERR("Dbfuse-DB*:", SYSERR_NO_MEMORY);
    std::memset(db, 0, sizeof *db);
    Cur_db = db;

    Hstr file_name = nullptr;
    Dbf_file_name(name, &file_name);
    Cur_fd = Dbf_open_file(file_name, &db->read_only);

    int64_t size = 0;
    Dbf_load_structure(Cur_fd, file_name, db, &size);
    STRFREE(&file_name);
    TOKEN(name, &db->name, 1, '.');

    Dbf_take_stamp(&db->header);

    for (int i = 0; i < db->field_count; ++i) STRSIM(&db->fields[i].value, db->fields[i].length + 1, '\0');

    Cur_size = size;
    make_buffer(db, capacity);

    Eof_flag = Bof_flag = 0;
    area->table = db;
    area->handle = Cur_fd;
    area->eof = area->bof = 0;
    area->size = Cur_size;
    area->first_slot = nullptr;
    area->controlling = nullptr;

    if (ntx_list != nullptr) open_indexes(ntx_list, key_list);
    Ntxtop();
    assert(Cur_obl == area && Cur_db == db && Cur_fd == area->handle);
    return Dbfname();
}
