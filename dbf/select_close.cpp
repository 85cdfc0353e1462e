// Dbfselect and Dbf_close: switching the current area and closing a table.
#include <unistd.h>

#include <cassert>
#include <cstdio>

#include "dbf/engine.h"
#include "ntx/ntx.h"
#include "toolkit/cp866.h"
#include "toolkit/datetime.h"
#include "toolkit/text.h"

namespace {

int two_digits(const char *text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

// Bytes 1-3 and 12-14 from the local clock, bytes 4-7 from the count worked out on opening.
void update_header(Dbf_header *header, int32_t count) {
    char date[16];
    char time[16];
    DATESTR(date, 0);
    TIMESTR(time, 0, 1);
    header->year = static_cast<unsigned char>(two_digits(date));
    header->month = static_cast<unsigned char>(two_digits(date + 2));
    header->day = static_cast<unsigned char>(two_digits(date + 4));
    header->count = count;
    header->minute = static_cast<unsigned char>(two_digits(time + 2));
    header->second = static_cast<unsigned char>(two_digits(time + 4));
    header->second2 = header->second;
}

void release_table(DB *db) {
    STRFREE(&db->name);
    for (int i = 0; i < db->field_count; ++i) STRFREE(&db->fields[i].value);
    Heap_free(db->fields);
    STRFREE(&db->buffer);
    Heap_free(db->scope_marker);
    STRFREEALL(&db->scope_top, &db->scope_bottom, nullptr);
    M_FREE(&db->filter);
    Heap_free(db);
}

void unlink_area(T_obl *area) {
    if (area == &Area0) {
        T_obl *second = Area0.next;
        if (second == nullptr) {
            Area0.table = nullptr;
            Cur_obl = nullptr;
            return;
        }
        Area0 = *second;
        Heap_free(second);
        Dbf_load_area(&Area0);
        return;
    }
    T_obl *before = &Area0;
    while (before->next != area) before = before->next;
    before->next = area->next;
    Heap_free(area);
    Dbf_load_area(before);
}

}  // namespace

T_obl *Dbfselect(const char *name) {
    if (name == nullptr || name[0] == '\0') return Cur_obl;
    if (Cur_obl == nullptr) return nullptr;
    Dbf_save_area();
    for (T_obl *area = &Area0; area != nullptr; area = area->next) {
        if (SZCMP(name, area->table->name) == 0) {
            Dbf_load_area(area);
            assert(Cur_db == Cur_obl->table && Cur_fd == Cur_obl->handle);
            return area;
        }
    }
    return nullptr;
}

int Dbf_close(const char *name) {
    if (name != nullptr) {
        Hstr base = nullptr;
        TOKEN(name, &base, 1, '.');
        T_obl *found = base[0] == '\0' ? Cur_obl : Dbfselect(base);
        STRFREE(&base);
        if (found == nullptr) {
            std::printf("\nНе обнаружено области %s !\n", name);
            std::fflush(stdout);
            return -1;
        }
    }
    if (Cur_obl == nullptr) return -1;

    DB *db = Cur_db;
    const int32_t count = db->header.count;
    if (lseek(Cur_fd, 0, SEEK_SET) != 0 ||
        read(Cur_fd, &db->header, sizeof db->header) != static_cast<ssize_t>(sizeof db->header)) {
        SYSERR("Dbf_close - Ошибка в заголовке...", SYSERR_IO_FAILED);
    }
    // A table opened read-only keeps its header, so its stamp stays the one
    // its indexes were given and they still agree with it.
    if (db->changed && !db->read_only) {
        update_header(&db->header, count);
        // A failed write is not reported: the next opening of an index then
        // finds another stamp and rebuilds it.
        (void)Dbf_write_table(&db->header, static_cast<int>(sizeof db->header), 0);
    }
    Dbf_take_stamp(&db->header);

    close(Cur_fd);
    Cur_fd = 0;
    while (Cur_obl->controlling != nullptr) ntxclose(nullptr);

    Memo_close();
    release_table(db);
    Cur_db = nullptr;
    unlink_area(Cur_obl);
    // Register rules 1 and 2: another area is current, or none and no table.
    assert(Cur_obl == nullptr ? Cur_db == nullptr : Cur_db == Cur_obl->table && Cur_fd == Cur_obl->handle);
    return 0;
}
