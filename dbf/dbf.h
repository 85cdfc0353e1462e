// The DBF table engine: records, process-wide registers and public operations.
#pragma once

#include <cstdint>

#include "toolkit/hstr.h"

struct Ntobl;  // index slot, ntx/ntx.h

// The 32-byte file header, as read on opening (little-endian, as on disk).
struct Dbf_header {
    unsigned char version;
    unsigned char year;   // year modulo 100 of the last update
    unsigned char month;
    unsigned char day;
    int32_t count;          // in memory: the records worked out on opening
    int16_t header_length;
    int16_t record_length;  // deletion flag included
    unsigned char minute;   // byte 12
    unsigned char second;   // byte 13
    unsigned char second2;  // byte 14
    unsigned char rest[17];
};
static_assert(sizeof(Dbf_header) == 32, "the header is 32 bytes on disk");

// In-memory field descriptor: the 32 bytes of the file's descriptor, with
// bytes 12-15 put to the engine's own use, and the field's current value.
struct Field {
    char name[11];
    char type;
    int16_t offset;          // from the deletion flag, so the first field is at 1
    int16_t length;          // C: bytes 16-17 as one value; others: byte 16
    unsigned char length_byte;
    unsigned char decimals;  // 0 for a character field
    unsigned char rest[14];
    Hstr value;              // exactly length characters and a NUL
};

// An open table.
struct DB {
    Dbf_header header;
    Hstr name;               // the name given to Dbfuse up to its first "."
    int16_t field_count;
    unsigned char deleted;   // the record last read is marked deleted
    int32_t recno;           // current record, from 1; 0 before the first positioning
    int32_t first_buffered;  // record number of the first record in the buffer
    int32_t capacity;        // records one block read asks for
    int32_t bytes_buffered;  // bytes the last block read returned
    char *buffer;            // record length x capacity + 3 bytes
    char *current;           // deletion flag of the current record, inside buffer
    Field *fields;
    unsigned char changed;   // rewrite the header on closing
    unsigned char read_only; // opened for reading only: nothing is ever written
    void *scope_marker;      // none: no scope
    Hstr scope_top;
    Hstr scope_bottom;       // none: the keys that begin with the top
    Marray filter;
};

// A work area.
struct T_obl {
    DB *table;
    int32_t handle;
    unsigned char eof;    // saved while the area is not current
    unsigned char bof;
    int64_t size;         // saved file size
    T_obl *next;
    Ntobl *first_slot;
    Ntobl *controlling;   // none: natural order
};

extern T_obl Area0;
extern T_obl *Cur_obl;
extern DB *Cur_db;
extern int32_t Cur_fd;
extern unsigned char Eof_flag;
extern unsigned char Bof_flag;
extern int64_t Cur_size;
extern char Stamp[7];
extern char Fld_type;
extern int32_t Fld_len;
extern int32_t Fld_dec;
extern unsigned char Show_deleted;
// Block reads of record data since the program started (every table).
extern int64_t Dbf_block_reads;

// Kept by Dbfuse from one call to the next: index names and keys, the index
// file name being worked on, the base name of the first index, a scratch text.
extern Marray Dbf_ntx_names;
extern Marray Dbf_ntx_keys;
extern Hstr Dbf_ntx_file;
extern Hstr Dbf_ntx_base;
extern Hstr Dbf_ntx_scratch;

// Work areas.
// Checks that the table file's header and descriptors can describe its
// records, exactly as Dbfuse does before it reads them: refuses a damaged
// table through SYSERR with Dbfuse's texts; 0 otherwise. Opens no area.
int Dbfcheck(const char *name);
// The table file as Dbfuse opens it (FFIND finds a name that differs only in
// letter case): read-write, or read-only when the file may not be written, as
// *read_only then says. A failed open ends through SYSERR code 2 with
// "Dbfuse - Ошибка открытия файла " and the file name.
int Dbf_open_file(const char *file_name, unsigned char *read_only);
// Reads the 32-byte file header of the open table file `fd` from offset 0
// into *header, and the field descriptors after it: header length / 32 - 1 of
// them, fewer when a terminator 0x0D begins a slot before that. Gives them as
// one heap block of *count x 32 bytes, which the caller frees with Heap_free
// (null when there are none). A failed or short read ends through SYSERR code
// 3 "Dbfuse - Ошибка в заголовке..."; a header length above 32767 through
// SYSERR code 3 with a text naming that limit.
unsigned char *Dbf_read_descriptors(int fd, Dbf_header *header, int *count);
char *Dbfuse(const char *name, const char *ntx_list, const char *key_list, int capacity);
T_obl *Dbfselect(const char *name);
int Dbf_close(const char *name);
char *Getfld(const char *name, int number);
char *Dbfname(void);
int Dbfvalues(Marray *list);
int32_t Dbfcount(void);
int32_t Dbfrecno(void);
int Dbfeof(void);
int Dbfbof(void);

// Record buffer and navigation.
void Dbfread(void);
void Dbfblank(void);
int Dbfsetrec(int32_t recno);
int Dbfgoto(int32_t recno);
void Ntxskip(int32_t count);
int32_t Ntxtop(void);
// The current area has a controlling slot whose index file is open.
int Dbf_index_mode(void);

// Record visibility.
int Dbfvisible(void);
int Dbffilter(void);
int Dbfscope(const char *key);

// Installing what the visibility tests read, on the current table. The lists
// and bounds are copied to the heap and owned by the table.
// Filter: items separated by `separator` (each a group of conditions joined by "&").
int Dbfsetfilter(const char *items, char separator);
int Dbfclearfilter(void);
// Scope: top and bottom (bottom may be null: the keys that begin with top).
int Dbfsetscope(const char *top, const char *bottom);
int Dbfclearscope(void);
void Dbfshowdeleted(int on);
// The record test named after a leading "*" of the filter; null restores the
// engine's own, which accepts every record.
typedef int (*Dbf_record_test)(const char *name);
void Dbfsettest(Dbf_record_test test);

// Memo files: the texts of memo fields (type M), in the file beside the table:
// the table's name with ".fpt" for FoxPro tables (version bytes 0x30-0x32,
// 0xF5, 0xFB), ".dbt" for the others, found ignoring letter case. The file is
// kept open with its table and closed by Dbf_close.
enum { MEMO_DBASE3 = 1, MEMO_DBASE4 = 2, MEMO_FOXPRO = 3 };
// What a memo holds: FoxPro marks pictures and objects (types 0 and 2) as binary.
enum { MEMO_BINARY = 0, MEMO_TEXT = 1 };

// Opens the memo file of the current table, unless it is open already; `field`
// names the memo field in the messages. A missing or unreadable file, or a
// header without a usable block size, ends the program through SYSERR
// ("Memo - ..." naming the file, the table and the field). 0 when it is open.
int Memouse(const char *field);
// The kind (MEMO_DBASE3, ...) of the current table's open memo file; 0 when none is open.
int Memokind(void);
// The block number a memo field's value holds: 0 for no memo (0 or blanks),
// -1 when it is not a number. A value of 4 bytes (Visual FoxPro) is a
// little-endian binary number; any other is decimal digits between blanks.
int64_t Memoblock(const Field *field);
// The memo of field `number` (from 1) of the current record, opening the memo
// file first when needed: a NUL-terminated copy of its bytes on the C heap
// (release with Heap_free), its length in *length and MEMO_TEXT or
// MEMO_BINARY in *kind; null when the field holds no memo. A block number
// that is not a number, lies in the file's header or past its end, a memo
// whose text or length runs past the file's end, or a failed read ends the
// program through SYSERR ("Memo - ..." naming the table, the field, the
// record and the block).
char *Memoread(int number, int32_t *length, int *kind);
// Closes the memo file of the current table, when it has one.
void Memo_close(void);
