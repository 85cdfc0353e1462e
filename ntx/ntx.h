// The NTX index engine: records and operations.
#pragma once

#include <cstdint>

#include "dbf/dbf.h"
#include "toolkit/hstr.h"

// Every page of an index file is 1024 bytes; page 0 opens with the 288-byte
// header, whose stamp lies at 279. The whole layout: ntx/README.md.
enum { NTX_PAGE = 1024, NTX_HEADER = 288, NTX_STAMP_AT = 279 };

// A node of the index cursor: one page of the path from the root.
struct Uzel {
    int16_t count;    // items in the page
    int16_t current;  // current slot, from 0; count stands for the rightmost slot
    Hstr page;        // 1024 bytes as read, room for 1048
    Uzel *down;
    Uzel *up;
};

struct Ntx_cache;

// An index slot of a work area.
struct Ntobl {
    int32_t handle;                      // -1 in a placeholder
    Hstr name;                           // "Fikt_area" in a placeholder
    Hstr key;                            // key of the current record
    Marray items;                        // the header's key expression split at "+"
    unsigned char header[NTX_HEADER];    // copy of the file header
    char *item;                          // the slot at the cursor, inside node->page
    Uzel *node;                          // the node of the cursor
    Ntobl *Sled;                         // next slot of the area
    // The engine's own bookkeeping.
    int32_t file_size;                   // bytes of the index file when it was opened
    int32_t key_room;                    // characters the key buffer holds before its NUL
    Hstr cursor_key;                     // the key at the cursor as a text, for the scope test
    Ntx_cache *cache;                    // copies of the inner pages read, or none
};

// The external sort.
// A first and a last item (key, then record number) of a run-file block; the
// merge keeps none, and Sort_free frees any a stream holds.
struct Sort_block {
    Hstr first;
    Hstr last;
    Sort_block *next;
};

// The merge of the run file's sorted runs while the sort is read back.
struct Sort_merge;

// The sort of (key, record number) items: two halves of `capacity` items in
// `buffer`, the first half's items sorted through `order`. When they do not
// all fit one half (capacity < total), the sort is in run-file mode: every
// full half goes to the run file as one sorted run of capacity items (the
// finishing flush appends the last, shorter run); Sort_rewind merges the runs
// and Sort_next hands out the merged sequence, `current` pointing at an item
// that stays valid until the next call, and `end` saying none is left. The
// merge keeps no blocks and no scratch item; Sort_free releases any the
// stream holds, closes and deletes the run file this sort created, and
// touches no other file.
struct Sort_stream {
    int32_t run_file;
    int32_t total;
    int32_t loaded;
    char *buffer;
    int16_t capacity;
    int16_t position;
    Iarray order;
    char *current;
    Hstr scratch;
    int16_t key_length;
    Sort_block *blocks;
    unsigned char end;
    // The sort's own bookkeeping.
    Hstr run_name;       // the run file this sort created, or none
    int32_t written;     // items appended to the run file
    Sort_merge *merge;   // none in memory mode
};

// Runs merged at a time (2 to 256; 64 unless a test lowers it to reach
// several merge passes with few items). Sort_init reads it.
extern int Sort_fan_in;

// The bulk build.
// The bottom-up build: one page in the making per level (`pages`, the root's
// first), with the level plan's items per page (`quotas`) and the pages of a
// level that take one more (`extras`), both 1-based by level.
struct Reindex_state {
    int32_t file;
    int32_t added;
    int16_t fill_quota;
    int16_t levels;
    Iarray quotas;
    Iarray extras;
    char *pages;      // levels x 1024 bytes
    int16_t maximum;
    int16_t item_size;
    Hstr file_name;   // for the texts of failed writes
};

// Whether the last Ntxfind found a key that begins with its text (with the
// record set: and stands on a visible record with such a key); written by Ntxfind only.
extern unsigned char Found_flag;

// The key function of "#" items: gives the length and, in *text, the text
// for the name. The engine's own gives length 0 and no text.
typedef int (*Ntx_key_function)(const char *name, Hstr *text);
// Installs the key function of "#" items; null restores the engine's own.
void Ntxsetkeyfn(Ntx_key_function function);

// External sort.
// A new sort for `total` items of `key_length` key bytes and a 4-byte record
// number, into *stream (the caller's until Sort_free). Each half holds 10240 /
// (key_length + 4) items, halved while the allocation fails; fewer items than
// `total` take the merge's memory and create a run file of the sort's own in
// the current directory ("tmp", a unique part, ".srt"; never an existing
// file, readable by its owner only). Gives 0. Fails: SYSERR_NO_MEMORY
// "Sort_init:" (no stream, no halves of 10 items, no merge), SYSERR_RUN_FILE
// "Sort_init: Ошибка создания файла !".
int Sort_init(Sort_stream **stream, int32_t total, int key_length);
// Puts the item (the key's key_length bytes, then *recno) at `position` of the
// first half; a full half goes to sort_flush. After the last item the caller
// takes `position` back by one and flushes what is left (Ntx_creat). Gives 0.
int Sort_put(Sort_stream *stream, const char *key, const int32_t *recno);
// Sorts the first half's items 0..position into the second half. In memory it
// copies them back; in run-file mode it appends them to the run file as one
// sorted run (the file is never read here). position becomes 0; gives 0. A
// failed seek or write ends through SYSERR_IO_FAILED ("sort_flush - ...").
int sort_flush(Sort_stream *stream);
// Writes into order[1..position + 1] the numbers of the first half's items
// 0..position in ascending item order (ntx_item_compare); the items stay. Gives 0.
int Sort_qsort(Sort_stream *stream);
// Starts reading back from the first item; `end` is set when there is none. In
// run-file mode, while there are more runs than Sort_fan_in, merge passes
// rewrite them into fewer, longer runs; runs written in order are read as one.
// Gives 0. A failed read, seek or write of the run file, or a run that ends
// early, ends through SYSERR_IO_FAILED ("Sort_rewind - Ошибка чтения файла <run file>", ...).
int Sort_rewind(Sort_stream *stream);
// `current` becomes the next item in order (key, then record number), valid
// until the next call; `end` is set instead when none is left. Gives 0; fails
// as Sort_rewind, with "Sort_next - ...".
int Sort_next(Sort_stream *stream);
// Closes and deletes the run file this sort created (no other file), frees the
// stream and sets *stream to null; nothing for a null stream. Gives 0.
int Sort_free(Sort_stream **stream);

// Build.
// Builds the index of the current table for `expression` into `name` (up to
// its first ".", then ".ntx"; null: the table's name): a new file, found as
// FFIND finds it and truncated, or, for `handle` >= 0, that open file rebuilt
// in place. Every record is read in natural order, deleted ones too, with the
// controlling slot put aside; the keys are sorted and the tree written bottom
// up. `fill` is a percentage: only 100 lays out a tree, other values count as
// 100. Sets the table's changed flag and reads the current record again. Gives
// 0, or -1 without a table. Fails: SYSERR_BAD_KEY (ntx_check_key), Getfld's
// SYSERR_NO_FIELD, and the failures of the sort and of the Reindex_ calls.
int Ntx_creat(const char *expression, const char *name, int fill, int handle);
// Starts the bottom-up build of `file_name` from the stream, rewound and
// sorted: checks the key (SYSERR_BAD_KEY), works out the level plan so that the
// root's offset is known, then opens the file (created or truncated; for
// `handle` >= 0 a duplicate of it, truncated) and writes page 0, the header
// with Stamp. *state is the caller's until Reindex_done. Gives 0. Fails:
// SYSERR_NO_MEMORY "Reindex_init:", SYSERR_INDEX_FILE "Reindex_init: Ошибка
// создания файла !", SYSERR_IO_FAILED "Reindex_init - Ошибка записи в файл <file>".
int Reindex_init(Reindex_state **state, Sort_stream *stream, const char *file_name,
                 const char *expression, int fill, int handle);
// The level plan of `total` items in a tree of `levels` levels of at most
// `maximum` items a page: quotas[i] items for every page of level i (1 the root,
// `levels` the leaves) and extras[i] pages of it that take one more; both
// arrays must hold `levels` values. Gives the number of tree pages, which puts
// the root, written last, at that many pages times 1024.
int Reindex_levels(int32_t total, int maximum, int levels, Iarray quotas, Iarray extras);
// Adds the stream's current item (`width` = key length + 4) to the tree: into
// the leaf in the making, or, when a level's page has its quota, that page is
// written at the file's end and the item goes up a level with the written
// page as its child. Gives 0; a failed write ends through SYSERR_IO_FAILED.
int Reindex_add(Reindex_state *state, Sort_stream *stream, int width);
// Writes the pages still in the making, the leaves' first, each one the
// rightmost child of the page above; an index without items gets its one empty
// page at 1024. Closes the build's file and frees the state; *state becomes
// null. The stream is not used. A failed write ends through SYSERR_IO_FAILED.
void Reindex_done(Reindex_state **state, Sort_stream *stream);

// Slots.
// Opens the index file `name` (up to its first ".", then ".ntx", found as FFIND
// finds it) for the current table, as a new slot after the last that becomes
// controlling. A missing file is built first; one whose key expression differs
// (SZCMP) from `expression` (null: "") or whose stamp differs from Stamp is
// rebuilt. The header is checked, six zero bytes are written as its stamp (the
// index is open), the cursor goes down to the first leaf, the table's buffer
// takes one record, and the table is positioned on its first visible record
// (Ntxtop). Gives the slot's name (its own text); null without a table or for
// a null name. Fails: SYSERR_NO_MEMORY "Ntxuse-Ntobl:" and "Ntxuse-Uzel:",
// SYSERR_SLOT_LINK "Ntxuse-Sled:", SYSERR_INDEX_FILE "Ntxuse - Ошибка открытия
// файла <file>", SYSERR_INDEX_HEADER "Ntxuse - Ошибка в заголовке...",
// SYSERR_INDEX_TREE "Ntxuse - Ошибка чтения узла...", and Ntx_creat's failures.
char *Ntxuse(const char *name, const char *expression);
// Appends a placeholder slot ("Fikt_area", no file) that becomes controlling:
// the area keeps natural order, but Dbfsetrec leaves the end flags to the
// index navigation. Nothing without a table; no memory ends as in Ntxuse.
void Ntxfikt(void);
// Composes the current record's key of the controlling slot into the slot's
// key (its own text: blanks up to the header's key length, then a NUL) and
// gives it; null without a controlling slot or for a placeholder. Calls
// Getfld, so Fld_type, Fld_len and Fld_dec change; fails as Getfld does.
char *Ntxkey(void);
// Closes the slot `name` (SZCMP) of the current area, or for null the
// controlling one ("Fikt_area" when that is a placeholder or there is none):
// Stamp goes into its header and the 288-byte header back to the file (a
// failure: SYSERR_IO_FAILED "ntxclose - Ошибка при записи заголовка <name>"),
// the file is closed and the slot freed. The slot before it becomes controlling
// (the next one, when it was the first). Gives 0, or -1 without a current area;
// no such slot: SYSERR_NO_INDEX "Нет индекса <name>".
int ntxclose(const char *name);
// After every record read: the key of every open slot of the current area.
void Ntxrefresh(void);

// Ordered navigation and seek (the index branches called by the table engine).
// The index branch of Ntxtop (index mode): the record of the first key, or,
// with a scope, the first visible record inside it (Eof_flag when there is
// none). Gives the record number. A page that cannot be read ends through
// SYSERR_IO_FAILED "Ntxtop - Ошибка чтения узла...".
int32_t Ntxtop_index(void);
// The index branch of Ntxskip: one visible record inside the scope forward
// (count > 0) or back, whatever the count's size. Running off an end turns
// back to the nearest such record and sets that end's flag; none in either
// direction sets both. A page that cannot be read ends through
// SYSERR_IO_FAILED "Ntxskip - Ошибка чтения узла...".
void Ntxskip_index(int32_t count);
// Puts the controlling slot's cursor on the item of `key` (compared over its
// length, at most the key length) and `recno`, or where that item would stand;
// reads no record. Gives the controlling slot, null without one; nothing moves
// for a placeholder, a null key or an index without items. A page that cannot
// be read ends through SYSERR_IO_FAILED "Ntxgorec - Ошибка чтения узла...".
Ntobl *Ntxgorec(const char *key, int32_t recno);
// Puts the cursor on the first item whose key begins with `text` (compared
// over its length, at most the key length), or where it would stand, and sets
// Found_flag. With `set_record`, the table goes to that item's record and on
// to the next visible one when it is hidden; Found_flag then says whether the
// record reached has such a key. Gives Found_flag: 0, with nothing moved,
// without an open controlling slot, for a null text or an index without
// items. A page that cannot be read ends through SYSERR_IO_FAILED "Ntxfind -
// Ошибка чтения узла...".
int Ntxfind(const char *text, int set_record);
