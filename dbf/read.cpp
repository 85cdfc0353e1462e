// Dbfread and Dbfblank: the block-buffered record window and the field values.
#include <unistd.h>

#include <cassert>
#include <cstring>

#include "dbf/engine.h"
#include "ntx/ntx.h"
#include "toolkit/text.h"

namespace {

// Reads the block that holds record r into the buffer.
void read_block(DB *db, int32_t r) {
    const int32_t record_length = db->header.record_length;
    if (r < db->first_buffered) {
        // Back by whole capacities, so a backward scan reads the block that ends where the last one began.
        // Counted, not stepped: with the capacity of 1 that an index sets, stepping costs
        // one turn per record between the two positions.
        const int64_t steps = (static_cast<int64_t>(db->first_buffered) - r + db->capacity - 1) / db->capacity;
        db->first_buffered = static_cast<int32_t>(db->first_buffered - steps * db->capacity);
    } else {
        db->first_buffered = r;
    }
    if (db->first_buffered < 1) db->first_buffered = 1;

    const off_t at = static_cast<off_t>(db->header.header_length) +
                     static_cast<off_t>(db->first_buffered - 1) * record_length;
    // One call a block (an index's seek reads a block of one record), leaving the file's position alone.
    if (at < 0) SYSERR("Dbfread - Ошибка установки на запись...", SYSERR_IO_FAILED);
    ssize_t got = pread(Cur_fd, db->buffer, static_cast<size_t>(db->capacity) * static_cast<size_t>(record_length), at);
    ++Dbf_block_reads;
    if (got < 0) SYSERR("Dbfread - Ошибка чтения файла...", SYSERR_READ_RESULT);
    db->bytes_buffered = static_cast<int32_t>(got);
}

bool in_window(const DB *db, int32_t r) {
    return db->first_buffered <= r &&
           r <= db->first_buffered + db->bytes_buffered / db->header.record_length - 1;
}

}  // namespace

void Dbfread(void) {
    DB *db = Cur_db;
    if (db == nullptr) return;
    const int32_t count = Dbfcount();
    if (count == 0) {
        Eof_flag = Bof_flag = 1;
        db->current = db->buffer;
        Dbfblank();
        return;
    }
    // Only a caller that sets the record number itself can leave the table's range.
    if (db->recno < 1) db->recno = 1;
    if (db->recno > count) db->recno = count;
    const int32_t r = db->recno;

    if (!in_window(db, r)) {
        read_block(db, r);
        // The file was shorter than on opening: no stale bytes are taken for the record.
        if (!in_window(db, r)) SYSERR("Dbfread - Ошибка чтения файла...", SYSERR_READ_RESULT);
    }
    // Register rule 5: the record read lies whole inside the bytes the block read returned.
    assert(r >= 1 && r <= count && in_window(db, r));
    db->current = db->buffer + static_cast<std::ptrdiff_t>(r - db->first_buffered) * db->header.record_length;
    db->deleted = db->current[0] == '*' ? 1 : 0;

    for (int i = 0; i < db->field_count; ++i) {
        Field *field = &db->fields[i];
        std::memcpy(field->value, db->current + field->offset, static_cast<size_t>(field->length));
        field->value[field->length] = '\0';
        assert(field->offset + field->length <= db->header.record_length);
    }
    if (Cur_obl->controlling != nullptr) Ntxrefresh();
}

void Dbfblank(void) {
    if (Cur_db == nullptr) return;
    for (int i = 0; i < Cur_db->field_count; ++i) {
        Field *field = &Cur_db->fields[i];
        FILLCH(field->value, field->length, ' ');
    }
}
