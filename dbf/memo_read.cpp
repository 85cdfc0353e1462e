// Memoblock and Memoread: the block number in a memo field and the memo it points at.
//
// A dBASE III memo is the text from the start of its block up to the first
// 0x1A (writers end it with two), over as many blocks as it needs. A dBASE IV
// block starts with FF FF 08 00 and the memo's length, those 8 bytes
// included, little-endian; a block of a .dbt file is read so whenever it has
// that mark, and as dBASE III text otherwise. A FoxPro block starts with the
// memo's type and length, big-endian, the 8 bytes not included. No kind links
// one block to another, so reading a memo follows no chain; every read stays
// inside the file's size taken on opening.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "dbf/memo_internal.h"
#include "toolkit/text.h"

namespace {

const int kFoxproHeader = 512;
const int kScanChunk = 4096;
const int64_t kMaxMemo = INT32_MAX - 1;  // the length is given back as a 32-bit count
const unsigned char kDbase4Mark[4] = {0xFF, 0xFF, 0x08, 0x00};

Hstr Memo_failure = nullptr;  // process-wide, so that it is never a leak after SYSERR

// Reads exactly `size` bytes at `at`; anything less is a failed read.
void read_at(const Memo *memo, void *buffer, int64_t size, int64_t at, int number, int64_t block) {
    if (lseek(memo->handle, static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at) ||
        read(memo->handle, buffer, static_cast<size_t>(size)) != static_cast<ssize_t>(size)) {
        Memo_fail("Ошибка чтения файла заметок", number, block);
    }
}

char *new_text(int64_t size) {
    char *text = static_cast<char *>(Heap_alloc(static_cast<size_t>(size) + 1));
    if (text == nullptr) SYSERR("Memoread-Text:", SYSERR_NO_MEMORY);
    text[size] = '\0';
    return text;
}

// `size` bytes at `at`, which must lie inside the file.
char *counted_text(const Memo *memo, int64_t at, int64_t size, int number, int64_t block, int32_t *length) {
    if (size < 0 || size > kMaxMemo || at + size > memo->size) {
        Memo_fail("Заметка выходит за конец файла", number, block);
    }
    char *text = new_text(size);
    if (size > 0) read_at(memo, text, size, at, number, block);
    *length = static_cast<int32_t>(size);
    return text;
}

// The text from `at` up to the first 0x1A, read in one pass into a growing block.
char *terminated_text(const Memo *memo, int64_t at, int number, int64_t block, int32_t *length) {
    int64_t size = 0;
    int64_t room = kScanChunk;
    char *text = new_text(room);
    for (;;) {
        const int64_t left = memo->size - (at + size);
        if (left <= 0 || size > kMaxMemo) {
            Heap_free(text);
            Memo_fail("Заметка выходит за конец файла", number, block);
        }
        if (size + kScanChunk > room) {
            room *= 2;
            char *grown = static_cast<char *>(Heap_realloc(text, static_cast<size_t>(room) + 1));
            if (grown == nullptr) SYSERR("Memoread-Text:", SYSERR_NO_MEMORY);
            text = grown;
        }
        const int64_t want = left < kScanChunk ? left : kScanChunk;
        read_at(memo, text + size, want, at + size, number, block);
        const void *end = std::memchr(text + size, 0x1A, static_cast<size_t>(want));
        if (end != nullptr) {
            size = static_cast<const char *>(end) - text;
            break;
        }
        size += want;
    }
    text[size] = '\0';
    *length = static_cast<int32_t>(size);
    return text;
}

uint32_t big_endian32(const unsigned char *at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

uint32_t little_endian32(const unsigned char *at) {
    return (static_cast<uint32_t>(at[3]) << 24) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[1]) << 8) | at[0];
}

// The 8 bytes that open a block; a block too near the file's end to hold them runs past it.
void block_head(const Memo *memo, int64_t at, unsigned char *head, int number, int64_t block) {
    if (at + 8 > memo->size) Memo_fail("Заметка выходит за конец файла", number, block);
    read_at(memo, head, 8, at, number, block);
}

// Every digit of a value that is not negative; a block number may have more than ITOS writes.
const char *decimal(int64_t value, char (&digits)[24]) {
    int at = static_cast<int>(sizeof digits) - 1;
    digits[at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    return digits + at;
}

}  // namespace

void Memo_fail(const char *complaint, int number, int64_t block) {
    char record[24];
    char name[sizeof Cur_db->fields[0].name + 1] = {};
    std::memcpy(name, Cur_db->fields[number - 1].name, sizeof Cur_db->fields[0].name);
    STRJOIN(&Memo_failure, "Memo - ", complaint, ": таблица ", Cur_db->name, ", поле ", name, ", запись ",
            decimal(Cur_db->recno, record), nullptr);
    if (block >= 0) {
        char digits[24];
        STRADD(&Memo_failure, ", блок ", decimal(block, digits), nullptr);
    }
    SYSERR(Memo_failure, SYSERR_BAD_MEMO);
}

int64_t Memoblock(const Field *field) {
    const unsigned char *value = reinterpret_cast<const unsigned char *>(field->value);
    if (field->length == 4) return little_endian32(value);

    int start = 0;
    int end = field->length;
    while (start < end && (value[start] == ' ' || value[start] == '\0')) ++start;
    while (end > start && (value[end - 1] == ' ' || value[end - 1] == '\0')) --end;
    if (end - start > 18) return -1;  // more digits than any file holds blocks
    int64_t block = 0;
    for (int i = start; i < end; ++i) {
        if (value[i] < '0' || value[i] > '9') return -1;
        block = block * 10 + (value[i] - '0');
    }
    return block;
}

char *Memoread(int number, int32_t *length, int *kind) {
    *length = 0;
    *kind = MEMO_TEXT;
    if (Cur_db == nullptr || number < 1 || number > Cur_db->field_count) return nullptr;
    const Field *field = &Cur_db->fields[number - 1];
    const int64_t block = Memoblock(field);
    if (block == 0) return nullptr;
    if (block < 0) Memo_fail("Неверный номер блока заметки", number, -1);

    char name[sizeof field->name + 1] = {};
    std::memcpy(name, field->name, sizeof field->name);
    Memouse(name);
    const Memo *memo = Memo_of(Cur_db);
    // Compared before multiplying, so that no block number can overflow the offset.
    if (block > memo->size / memo->block_size) Memo_fail("Блок заметки за концом файла", number, block);
    const int64_t at = block * memo->block_size;
    if (memo->kind == MEMO_FOXPRO && at < kFoxproHeader) Memo_fail("Блок заметки в заголовке файла", number, block);
    if (at >= memo->size) Memo_fail("Блок заметки за концом файла", number, block);

    unsigned char head[8];
    if (memo->kind == MEMO_FOXPRO) {
        block_head(memo, at, head, number, block);
        *kind = big_endian32(head) == 1 ? MEMO_TEXT : MEMO_BINARY;
        return counted_text(memo, at + 8, big_endian32(head + 4), number, block, length);
    }
    // A dBASE IV block is known by its mark, whatever the table's version byte says.
    if (at + 8 <= memo->size) {
        read_at(memo, head, 8, at, number, block);
        if (std::memcmp(head, kDbase4Mark, sizeof kDbase4Mark) == 0) {
            const int64_t stated = little_endian32(head + 4);
            if (stated < 8) Memo_fail("Неверная длина заметки", number, block);
            return counted_text(memo, at + 8, stated - 8, number, block, length);
        }
    }
    return terminated_text(memo, at, number, block, length);
}
