// Dbf_write_table: the one write of the engine to a table file, refused for a table opened read-only.
#include <unistd.h>

#include "dbf/engine.h"

int Dbf_write_table(const void *bytes, int size, int64_t at) {
    if (Cur_db == nullptr) return -1;
    if (Cur_db->read_only) Dbf_fail("Dbfwrite - Таблица открыта только для чтения: ", Cur_db->name, SYSERR_READ_ONLY);
    const ssize_t written = pwrite(Cur_fd, bytes, static_cast<size_t>(size), static_cast<off_t>(at));
    return written == size ? 0 : -1;
}
