// The NTX index engine: records and operations.
#pragma once

#include <cstdint>

#include "dbf/dbf.h"
#include "toolkit/hstr.h"

enum { NTX_PAGE = 1024, NTX_HEADER = 288, NTX_STAMP_AT = 279 };

// A node of the index cursor: one page of the path from the root.
struct Uzel {
    int16_t count;    // items in the page
    int16_t current;  // current slot, from 0; count stands for the rightmost slot
    Hstr page;        // 1024 bytes as read, room for 1048
    Uzel *down;
    Uzel *up;
};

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
};

// The external sort.
struct Sort_block {
    Hstr first;
    Hstr last;
    Sort_block *next;
};

// The merge of the run file's sorted runs while the sort is read back.
struct Sort_merge;

// In run-file mode every full half goes to the run file as one sorted run of
// capacity items (the finishing flush appends the last, shorter run);
// Sort_rewind merges the runs and Sort_next hands out the merged sequence,
// `current` pointing at an item that stays valid until the next call. The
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

extern unsigned char Found_flag;

// The key function of "#" items: gives the length and, in *text, the text
// for the name. The engine's own gives length 0 and no text.
typedef int (*Ntx_key_function)(const char *name, Hstr *text);
void Ntxsetkeyfn(Ntx_key_function function);

// External sort.
int Sort_init(Sort_stream **stream, int32_t total, int key_length);
int Sort_put(Sort_stream *stream, const char *key, const int32_t *recno);
int sort_flush(Sort_stream *stream);
int Sort_qsort(Sort_stream *stream);
int Sort_rewind(Sort_stream *stream);
int Sort_next(Sort_stream *stream);
int Sort_free(Sort_stream **stream);

// Build.
int Ntx_creat(const char *expression, const char *name, int fill, int handle);
int Reindex_init(Reindex_state **state, Sort_stream *stream, const char *file_name,
                 const char *expression, int fill, int handle);
int Reindex_levels(int32_t total, int maximum, int levels, Iarray quotas, Iarray extras);
int Reindex_add(Reindex_state *state, Sort_stream *stream, int width);
void Reindex_done(Reindex_state **state, Sort_stream *stream);

// Slots.
char *Ntxuse(const char *name, const char *expression);
void Ntxfikt(void);
char *Ntxkey(void);
int ntxclose(const char *name);
// After every record read: the key of every open slot of the current area.
void Ntxrefresh(void);

// Ordered navigation and seek (the index branches called by the table engine).
int32_t Ntxtop_index(void);
void Ntxskip_index(int32_t count);
Ntobl *Ntxgorec(const char *key, int32_t recno);
int Ntxfind(const char *text, int set_record);
