// Internals shared by the index engine's files: byte order, page layout, checked file access.
#pragma once

#include <cstdint>
#include <cstring>

#include "ntx/ntx.h"

// Header fields (offsets in page 0). ntx/README.md lays out the header and the page
// as tables: change the two together.
enum {
    NTX_H_SIGNATURE = 0,
    NTX_H_VERSION = 2,
    NTX_H_ROOT = 4,
    NTX_H_ITEM_SIZE = 12,
    NTX_H_KEY_LENGTH = 14,
    NTX_H_MAXIMUM = 18,
    NTX_H_HALF = 20,
    NTX_H_EXPRESSION = 22,
    NTX_EXPRESSION_ROOM = 257,  // 256 characters and the NUL
    NTX_MAX_EXPRESSION = 256,
    NTX_MAX_KEY = 194,          // the longest key the build's level plan can lay out
    NTX_MAX_DEPTH = 32,         // a tree of 2 GB with two children per page is not as deep
};

// Every multi-byte number of an index file is little-endian and goes through
// these four; nothing reads or writes one by hand.
inline int32_t ntx_get32(const void *at) {
    const unsigned char *b = static_cast<const unsigned char *>(at);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}
inline int16_t ntx_get16(const void *at) {
    const unsigned char *b = static_cast<const unsigned char *>(at);
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
}
inline void ntx_put32(void *at, int32_t value) {
    unsigned char *b = static_cast<unsigned char *>(at);
    const uint32_t v = static_cast<uint32_t>(value);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}
inline void ntx_put16(void *at, int value) {
    unsigned char *b = static_cast<unsigned char *>(at);
    const uint16_t v = static_cast<uint16_t>(value);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}

// Half page for a key length: ((1022 / (item size + 2)) - 1) / 2.
inline int ntx_half(int key_length) { return ((1022 / (key_length + 10)) - 1) / 2; }

// Page access: slot k found through entry k of the offset table.
inline char *ntx_slot(char *page, int k) { return page + static_cast<uint16_t>(ntx_get16(page + 2 + 2 * k)); }
inline int32_t ntx_child(const char *slot) { return ntx_get32(slot); }
inline int32_t ntx_recno(const char *slot) { return ntx_get32(slot + 4); }
inline const char *ntx_key_of(const char *slot) { return slot + 8; }

// Lays out an empty page: count 0, the offset table in order, zero slots.
void ntx_clear_page(char *page, int maximum, int item_size);

// Header facts of an open slot.
inline int ntx_key_length(const Ntobl *slot) { return ntx_get16(slot->header + NTX_H_KEY_LENGTH); }
inline int ntx_maximum(const Ntobl *slot) { return ntx_get16(slot->header + NTX_H_MAXIMUM); }

// Writes all `count` bytes or ends the program through SYSERR_IO_FAILED with
// "<operation> - Ошибка записи в файл <file>".
void ntx_write(int fd, const void *bytes, int count, const char *operation, const char *file);
// Reads up to `count` bytes; a read error ends the program through SYSERR_IO_FAILED with
// "<operation> - Ошибка чтения файла <file>". Gives the number of bytes read.
int ntx_read(int fd, void *bytes, int count, const char *operation, const char *file);
// Positions a file and gives the new offset, or ends the program through
// SYSERR_IO_FAILED with "<operation> - Ошибка позиционирования в файле <file>".
long ntx_seek(int fd, long offset, int whence, const char *operation, const char *file);

// SYSERR with `text` followed by `detail` (null: nothing) and `code`.
[[noreturn]] void ntx_fail(const char *text, const char *detail, int code);

// Refuses a header copy the engine cannot walk safely: SYSERR_INDEX_HEADER with
// "Ntxuse - Ошибка в заголовке...". `file_size` is the index file's size.
void ntx_check_header(const unsigned char *header, long file_size);
// Reads the page at `offset` into `node` and checks it; any fault (an offset
// that is not a page of the file, a failed or short read, a count above the
// maximum, an offset-table entry outside the page) ends the program through
// SYSERR with `failure` (the operation's "... - Ошибка чтения узла...").
void ntx_read_page(Ntobl *slot, Uzel *node, int32_t offset, const char *failure, int code);
// The node below `node` takes the child `offset`: from the slot's cache when
// it is an inner page kept there, else read and checked as by ntx_read_page
// (and kept when inner). No node below: `failure`.
Uzel *ntx_read_child(Ntobl *slot, Uzel *node, int32_t offset, const char *failure, int code);

// The cache of inner pages (pagecache.cpp). NTX_CACHE_PAGES bounds it for
// each open index: 512 KB hold every page above the leaves of a million
// ten-byte keys (about 400), and the upper levels of longer keys.
enum { NTX_CACHE_PAGES = 512, NTX_CACHE_HASH_BITS = 10 };  // 2^10 buckets, twice the pages
// Copies the kept page at `offset` into `node` (page and item count); false,
// changing nothing, when it is not kept.
bool ntx_cache_copy(Ntobl *slot, Uzel *node, int32_t offset);
// Keeps a copy of the checked page at `offset`, while there is room (the
// cache's memory is taken here the first time; none to be had keeps nothing).
void ntx_cache_keep(Ntobl *slot, int32_t offset, const char *page);
// Frees the slot's cache; the slot reads from its file again.
void ntx_cache_free(Ntobl *slot);
// Frees the cache of every open slot of every area: an index file is being written.
void ntx_cache_forget_all(void);

// The key function in use (never null).
extern Ntx_key_function Ntx_key_fn;
// Length of a key expression split into items, for the current table: "#"
// items give the key function's length, "@d" items d, fields their length.
// Looks the fields up with Getfld (Fld_type, Fld_len and Fld_dec change; a
// field the table lacks ends through SYSERR_NO_FIELD).
int ntx_expression_length(Marray items);
// Composes the build's key of the current record into `key`, which holds
// `room` characters (the expression's length); writes no NUL. Reads the
// fields with Getfld, with its side effects and failure.
void ntx_build_key(Marray items, char *key, int room);

// The key of the item at the cursor as a text (NUL after the key length),
// with room for at least `room` characters, NUL-filled past the key; the
// text is the slot's own (cursor_key), rewritten by the next call.
const char *ntx_cursor_key(Ntobl *slot, int room);

// The controlling slot of the current area, or none.
Ntobl *ntx_controlling(void);
// The top node (root page) of a slot.
Uzel *ntx_top(Ntobl *slot);

// The order of sort items (key bytes unsigned, then the record number as a
// signed 32-bit number): negative, 0 or positive.
inline int ntx_item_compare(const char *a, const char *b, int key_length) {
    const int by_key = std::memcmp(a, b, static_cast<size_t>(key_length));
    if (by_key != 0) return by_key;
    const int32_t ra = ntx_get32(a + key_length), rb = ntx_get32(b + key_length);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// The sort's run file is created in the current directory under a name of its
// own: "tmp", six characters that make it unique, ".srt".
#define NTX_RUN_FILE_PATTERN "tmpXXXXXX.srt"
enum { NTX_RUN_FILE_SUFFIX = 4 };  // ".srt" after the unique part

// Memory of the merge, whatever the number of items: the read buffers of the
// runs merged at a time share it (halved while it cannot be had, down to one
// item a run). NTX_MAX_FAN_IN bounds Sort_fan_in. Measured on 1 and 10
// million random keys, fan-ins from 16 to 128 cost the same within the
// noise and 256 more; 64 KB of buffers cost some 5% more than 256 KB.
enum { NTX_MERGE_BYTES = 256 * 1024, NTX_MAX_FAN_IN = 256 };

// The merge state of a stream in run-file mode, whose runs as written hold
// `capacity` items, or none when there is no memory for it. Sort_fan_in is
// read here, once per sort.
Sort_merge *sort_merge_new(int key_length, int capacity);
// A sorted run from `first` to `last` is about to be appended: while every
// run starts after the one before it ends, the run file is read back as one
// sorted run, without merging.
void sort_merge_note_run(Sort_merge *merge, const char *first, const char *last);
// Frees the merge and its buffers and sets *merge to null; nothing for null.
void sort_merge_free(Sort_merge **merge);

// Refuses a key the level plan cannot lay out (empty, or 195 bytes and more)
// and an expression that does not fit the header, through SYSERR_BAD_KEY with
// "<operation> - Пустой ключ...", "... - Слишком длинный ключ..." or
// "... - Слишком длинное ключевое выражение...".
void ntx_check_key(const char *operation, int key_length, const char *expression);
