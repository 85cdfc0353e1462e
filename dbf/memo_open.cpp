// Memouse, Memokind and Memo_close: the memo file of the current table, opened beside it and closed with it.
//
// dBASE III files have blocks of 512 bytes; dBASE IV files give theirs in
// header bytes 20-21 (little-endian; 0 means 512); FoxPro files in header
// bytes 6-7 (big-endian), after a header of 512 bytes. Which kind a table
// has comes from its version byte; a file found only under the other
// extension decides by its extension.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "dbf/memo_internal.h"
#include "toolkit/text.h"

namespace {

const int kHeaderSize = 512;  // the header of every kind fills the first 512 bytes or block
const int kDbase3Block = 512;

Memo *Memo_chain = nullptr;
Hstr Memo_text = nullptr;  // process-wide, so that it is never a leak after SYSERR

bool foxpro_version(unsigned char version) {
    return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 || version == 0xFB;
}

bool dbase4_version(unsigned char version) { return version == 0x8B || version == 0xCB; }

[[noreturn]] void refuse_file(const char *complaint, const char *file, const char *field, int code) {
    STRJOIN(&Memo_text, "Memo - ", complaint, file, " (таблица ", Cur_db->name, ", поле ", field, ")", nullptr);
    SYSERR(Memo_text, code);
}

// The block size the header gives, or 0 when it gives none that can be used.
int32_t block_size_of(int kind, const unsigned char *header, int64_t got) {
    if (kind == MEMO_DBASE3) return kDbase3Block;
    if (kind == MEMO_DBASE4) {
        if (got < 22) return 0;
        const int32_t size = header[20] | (header[21] << 8);
        return size == 0 ? kDbase3Block : size;
    }
    if (got < 8) return 0;
    return (header[6] << 8) | header[7];
}

// The memo file of the current table with `extension`, found as table files
// are (ignoring letter case); *file is the name tried when there is none.
int find_file(const char *extension, Hstr *file) {
    Hstr exact = nullptr;
    STRPLUS(&exact, Cur_db->name, extension);
    FFIND(exact, file);
    STRFREE(&exact);
    return FEXIST(*file);
}

// The memo file of the current table into *file and its kind: the extension
// its version byte asks for first, then the other one. Neither: SYSERR.
int locate(Hstr *file, const char *field) {
    const unsigned char version = Cur_db->header.version;
    const bool foxpro = foxpro_version(version);
    if (find_file(foxpro ? ".fpt" : ".dbt", file)) {
        if (foxpro) return MEMO_FOXPRO;
        return dbase4_version(version) ? MEMO_DBASE4 : MEMO_DBASE3;
    }
    Hstr second = nullptr;
    const int found = find_file(foxpro ? ".dbt" : ".fpt", &second);
    if (found) STRCPY(file, second);
    STRFREE(&second);
    if (!found) refuse_file("Нет файла заметок ", *file, field, SYSERR_OPEN_FAILED);
    return foxpro ? MEMO_DBASE3 : MEMO_FOXPRO;
}

// The block size the header of the open file gives (0 when none can be
// used), and the file's size in *size.
int32_t read_block_size(int fd, int kind, int64_t *size) {
    unsigned char header[kHeaderSize] = {};
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, 0, SEEK_SET) != 0) return 0;
    const ssize_t got = read(fd, header, sizeof header);
    if (got < 0) return 0;
    *size = end;
    return block_size_of(kind, header, got);
}

}  // namespace

Memo *Memo_of(const DB *db) {
    for (Memo *memo = Memo_chain; memo != nullptr; memo = memo->next) {
        if (memo->table == db) return memo;
    }
    return nullptr;
}

int Memouse(const char *field) {
    if (Cur_db == nullptr) return -1;
    if (Memo_of(Cur_db) != nullptr) return 0;
    if (field == nullptr) field = "";

    Hstr file = nullptr;
    const int kind = locate(&file, field);
    // Read-only: the memo file is never written.
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) refuse_file("Ошибка открытия файла заметок ", file, field, SYSERR_OPEN_FAILED);
    int64_t size = 0;
    const int32_t block_size = read_block_size(fd, kind, &size);
    if (block_size <= 0) {
        close(fd);
        refuse_file("Ошибка в заголовке файла заметок ", file, field, SYSERR_BAD_MEMO);
    }

    Memo *memo = static_cast<Memo *>(Heap_alloc(sizeof(Memo)));
    if (memo == nullptr) SYSERR("Memouse-Memo:", SYSERR_NO_MEMORY);
    std::memset(memo, 0, sizeof *memo);
    memo->table = Cur_db;
    memo->handle = fd;
    memo->kind = kind;
    memo->block_size = block_size;
    memo->size = size;
    memo->file = file;
    memo->next = Memo_chain;
    Memo_chain = memo;
    return 0;
}

int Memokind(void) {
    const Memo *memo = Memo_of(Cur_db);
    return memo == nullptr ? 0 : memo->kind;
}

void Memo_close(void) {
    for (Memo **link = &Memo_chain; *link != nullptr; link = &(*link)->next) {
        Memo *memo = *link;
        if (memo->table != Cur_db) continue;
        *link = memo->next;
        close(memo->handle);
        STRFREE(&memo->file);
        Heap_free(memo);
        return;
    }
}
