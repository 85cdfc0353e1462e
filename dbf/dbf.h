// The DBF table engine: records, process-wide registers and public operations.
#pragma once

#include <cstdint>

#include "dbf/descriptor.h"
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

// In-memory field descriptor: the fields of the file's descriptor, with
// bytes 12-15 put to the engine's own use, and the field's current value.
struct Field {
    char name[DBF_NAME_MAX + 1];  // up to its first NUL (at most 11 bytes, 32 in dBASE 7), NUL-terminated
    char type;
    int16_t offset;          // from the deletion flag, so the first field is at 1
    int16_t length;          // C: bytes 16-17 as one value; others: byte 16
    unsigned char length_byte;
    unsigned char decimals;  // 0 for a character field
    unsigned char rest[14];  // bytes 18-31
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

// The registers. Their rules, numbered, are in dbf/README.md; in short: while
// an area is current, Cur_db and Cur_fd are its table and handle, and Eof_flag,
// Bof_flag and Cur_size are its live values (the area's own copies are written
// back by Dbf_save_area before another area becomes current). Every operation
// acts on the current area.
//
// Area0 is the head of the chain of work areas (valid while a table is open);
// Cur_obl the current area, null while no table is open.
extern T_obl Area0;
extern T_obl *Cur_obl;
// Cur_obl->table, null while no table is open.
extern DB *Cur_db;
// Cur_obl->handle, the table file's descriptor.
extern int32_t Cur_fd;
// Set by positioning beyond the last visible record, Bof_flag before the first;
// written by Dbfread, Dbfsetrec, Dbfgoto, Ntxskip, Ntxtop and the index engine's
// navigation and seek.
extern unsigned char Eof_flag;
extern unsigned char Bof_flag;
// The table file's size in bytes, taken on opening.
extern int64_t Cur_size;
// Header bytes 1, 2, 3, 12, 13, 14 and a NUL of the table last opened or
// closed (Dbfuse, Dbf_close); the index engine writes it into the index files
// it builds and closes, and rebuilds an index whose stamp differs.
extern char Stamp[7];
// Type letter, length and decimals of the field Getfld returned last: every
// Getfld that finds a field sets all three (the key composition reads them).
extern char Fld_type;
extern int32_t Fld_len;
extern int32_t Fld_dec;
// When set, Dbfvisible shows records marked deleted too; set by Dbfshowdeleted, for every table.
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
//
// The trying face: where a front end must go on after the library refuses a
// table (a command line running many tables), these readers give -1 and the
// refusal instead of ending the program; each fatal face below is the same
// body handing that refusal to SYSERR (Dbf_refuse).

// What a trying reader refused: the code and the text SYSERR would be given.
// The text is the library's own (a constant, or a process-wide text the next
// refusal overwrites).
struct Dbf_refusal {
    int code;
    const char *text;
};
// SYSERR with the refusal's text and code.
[[noreturn]] void Dbf_refuse(const Dbf_refusal *refusal);

// How far Dbftrystruct read a table file.
enum Dbf_reached {
    DBF_NOTHING = 0,           // not even opened
    DBF_OPENED = 1,            // opened; size known
    DBF_READ_HEADER = 2,       // header valid
    DBF_READ_DESCRIPTORS = 3,  // fields valid
    DBF_CHECKED = 4,           // everything Dbfuse checks holds; records valid
};

// A table file's structure, as Dbfuse reads it, without opening a work area.
struct Dbf_structure {
    int reached;              // a Dbf_reached: which of the facts below hold
    int64_t size;             // the file's size
    Dbf_header header;        // as on disk: count is the count the header states; of a file too
                              // short for a header, the bytes it holds (the rest 0)
    int field_count;
    Dbf_descriptor *fields;   // field_count descriptors read by the format's rules (names not trimmed)
    int32_t records;          // the records Dbfuse would count (Dbfcount)
    char language_driver[DBF7_NAME_SIZE + 1];  // a dBASE 7 table's (DB866RU0, ...); "" for the others
};
// Opens the table file of `name` as Dbfuse does (up to its first ".", then
// ".dbf", FFIND's letter case), reads its header and descriptors and checks
// and counts its records by Dbfuse's rules, then closes it. 0 when Dbfuse
// would open it; else -1 with the refusal Dbfuse would end with (texts and
// codes as Dbf_open_file, Dbf_read_descriptors and Dbf_load_structure give
// them). Either way *structure holds what was read before the refusal
// (`reached`); the caller releases it with Dbf_structure_free.
int Dbftrystruct(const char *name, Dbf_structure *structure, Dbf_refusal *refusal);
// The same for the table file `file_name` itself (a path, not cut at a ".";
// FFIND's letter case), as a front end names the file it was given.
int Dbf_try_structure(const char *file_name, Dbf_structure *structure, Dbf_refusal *refusal);
void Dbf_structure_free(Dbf_structure *structure);
// Checks that the table file's header and descriptors can describe its
// records, exactly as Dbfuse does before it reads them: refuses a damaged
// table through SYSERR with Dbfuse's texts; 0 otherwise. Opens no area.
// The fatal face of Dbftrystruct.
int Dbfcheck(const char *name);
// The record length (deletion flag included) of the table `name`, checked and
// refused exactly as Dbfcheck does. Opens no area.
int32_t Dbfreclen(const char *name);
// The record buffer of an area is a heap string: at most 32767 bytes.
enum { DBF_MAX_BUFFER = 32767 };
// The largest capacity Dbfuse takes for records of `record_length` bytes
// (record length x capacity + 3 within DBF_MAX_BUFFER); 1 for a record
// length no buffer holds, which Dbfuse then refuses itself.
int Dbf_largest_capacity(int32_t record_length);
// The table file as Dbfuse opens it (FFIND finds a name that differs only in
// letter case): read-write, or read-only when the file may not be written, as
// *read_only then says. Gives the descriptor. A failed open ends through
// SYSERR_OPEN_FAILED with "Dbfuse - Ошибка открытия файла " and the file name.
int Dbf_open_file(const char *file_name, unsigned char *read_only);
// Its trying face: the descriptor in *fd, or -1 and the refusal.
int Dbf_try_open_file(const char *file_name, unsigned char *read_only, int *fd, Dbf_refusal *refusal);
// Reads the 32-byte file header of the open table file `fd` from offset 0
// into *header, and the field descriptors after it: header length / 32 - 1 of
// them, fewer when a terminator 0x0D begins a slot before that or the fields
// end at an empty slot (Dbf_field_slots). Gives them as
// one heap block of *count x 32 bytes, which the caller frees with Heap_free
// (null when there are none). A failed or short read ends through SYSERR_BAD_TABLE
// "Dbfuse - Ошибка в заголовке..."; a header length above 32767 through
// SYSERR_BAD_TABLE with a text naming that limit; no memory for the block:
// SYSERR_NO_MEMORY "Dbfuse-Field:".
unsigned char *Dbf_read_descriptors(int fd, Dbf_header *header, int *count);
// Its trying face: the block in *descriptors, or -1 and the refusal.
int Dbf_try_read_descriptors(int fd, Dbf_header *header, unsigned char **descriptors, int *count,
                             Dbf_refusal *refusal);
// Opens the table `name` (up to its first ".", then ".dbf", found as FFIND
// finds it) into a new work area after the last one, which becomes current;
// takes Stamp from its header; sizes the record buffer for `capacity` records
// (0: 2048 / record length + 1; an opened index sets 1). With `ntx_list`
// ("*"-separated index names; a blank item is a placeholder slot; an item
// after the first that begins with "&" is the first one's base and the rest)
// and `key_list` (their key expressions, "*"-separated; null keeps the last
// call's), builds the missing index files and opens all of them, the last one
// controlling; lists of different lengths print "\nНесоответствие списков NTX и
// VI !" and open no index. Then positions on the first visible record (Ntxtop).
// Gives the table's name (the table's own text). Writes every register of the
// current area. Fails: SYSERR_NO_MEMORY ("Dbfuse-T_obl:", "Dbfuse-DB*:",
// "Dbfuse-Field:", and "Dbfuse-Buffer:" for a negative capacity or a buffer over
// 32767 bytes), SYSERR_OPEN_FAILED "Dbfuse - Ошибка открытия файла <file>",
// SYSERR_BAD_TABLE as Dbf_load_structure, and the failures of Ntx_creat and Ntxuse.
char *Dbfuse(const char *name, const char *ntx_list, const char *key_list, int capacity);
// Makes the area whose table has the name `name` (SZCMP) current, saving the
// registers of the one that was and loading its own, and gives it. Null or ""
// gives the current area; no such area gives null and leaves the current one.
T_obl *Dbfselect(const char *name);
// Closes the table of the area named `name` (up to its first "."), or of the
// current area for null or an empty name, after making it current. The header
// is read again (a failure: SYSERR_IO_FAILED "Dbf_close - Ошибка в заголовке...");
// a table an index was built for, unless read-only, gets today's date, the time
// and its record count written into it (a failed write is not reported); Stamp
// is taken from the header, the file closed, every index slot closed (ntxclose,
// writing Stamp into its file), the memo file closed and all the area owns
// freed. The area before it (or the next, for Area0) becomes current; after
// the last, Cur_obl and Cur_db are null. Gives 0; -1 when no table is open, or when none has the name (then
// "\nНе обнаружено области <name> !\n" goes to standard output).
int Dbf_close(const char *name);
// The current record's value of the field `name` (SZCMP: letter case and
// trailing blanks do not matter) or, for a null or empty name, of field
// `number` (1-based, 0 meaning 1). The text is the field's own value string,
// exactly its length, owned by the table and rewritten by the next read. Sets
// Fld_type, Fld_len and Fld_dec. Without a table: "" and the registers stay.
// No such field: SYSERR_NO_FIELD "Getfld - Нет поля с указанным именем: <name>"
// or "Getfld - Нет поля с указанным номером..".
char *Getfld(const char *name, int number);
// The current table's name (up to the first "." of the name given to Dbfuse), the table's own text; "" without one.
char *Dbfname(void);
// Points items 1..n of *list at the field value strings of the current table
// (growing the list when it is shorter; items it held are overwritten, not
// freed) and gives n; 0 without a table. The strings stay the table's: set the
// items to null before M_FREE.
int Dbfvalues(Marray *list);
// The records of the current table, counted on opening; 0 without one.
int32_t Dbfcount(void);
// The current record number: 0 before the first positioning, for an empty table, or without one.
int32_t Dbfrecno(void);
// Eof_flag.
int Dbfeof(void);
// Bof_flag.
int Dbfbof(void);

// Record buffer and navigation.
// Reads record Cur_db->recno (brought into 1..Dbfcount) through the block
// buffer, reading the block of `capacity` records that starts with it when it
// is not buffered; fills every field value, the deleted mark and `current`,
// then composes the key of every open slot when the area has a controlling
// slot. An empty table sets Eof_flag and Bof_flag and blanks the fields.
// Fails: SYSERR_IO_FAILED "Dbfread - Ошибка установки на запись..." for a seek,
// SYSERR_READ_RESULT "Dbfread - Ошибка чтения файла..." for a failed read or a
// file now shorter than the record.
void Dbfread(void);
// Fills every field value of the current table with blanks; the record number stays.
void Dbfblank(void);
// Positions on `recno` brought into 1..Dbfcount (Bof_flag set below it,
// Eof_flag beyond it) and reads it: no visibility test, no index positioning.
// Without a controlling slot both flags are cleared first; with one, even a
// placeholder, they are the index navigation's. Gives 0.
int Dbfsetrec(int32_t recno);
// As Dbfsetrec, with both flags cleared first; in index mode the index cursor
// then goes to the record's key (Ntxgorec). Gives 0.
int Dbfgoto(int32_t recno);
// Moves `count` visible records on (back for a negative count): in index order
// in index mode, else in natural order. Nothing moves forward from Eof_flag or
// backward from Bof_flag. A move that runs off an end sets that end's flag and
// leaves the record where the move began (natural order).
void Ntxskip(int32_t count);
// Positions on the first visible record (in index order and inside the scope
// in index mode) and gives its number; with none, Eof_flag is set. An empty
// table sets both flags, blanks the fields and gives 0.
int32_t Ntxtop(void);
// The current area has a controlling slot whose index file is open.
int Dbf_index_mode(void);

// Record visibility.
// 1 when the current record is shown: not marked deleted (unless Show_deleted)
// and accepted by Dbffilter; 0 without a table.
int Dbfvisible(void);
// 1 when the current record passes the filter (dbf/README.md gives the text):
// no filter, or an item whose conditions all hold; a first item "*name" asks
// the record test instead. 0 without a table.
int Dbffilter(void);
// 1 when `key` (null: "") lies in the scope: with a bottom, top <= key <= bottom,
// each compared over the bound's own length as unsigned bytes; without one,
// the key begins with top. 1 when there is no scope or no table.
int Dbfscope(const char *key);

// Installing what the visibility tests read, on the current table. The lists
// and bounds are copied to the heap and owned by the table.
// Filter: items separated by `separator` (each a group of conditions joined by "&");
// a failed allocation ends through SYSERR_NO_MEMORY. 0, or -1 without a table.
int Dbfsetfilter(const char *items, char separator);
// Removes the current table's filter; 0, or -1 without a table.
int Dbfclearfilter(void);
// Scope: top and bottom (bottom may be null: the keys that begin with top); no
// memory for the marker: SYSERR_NO_MEMORY "Dbfsetscope:". 0, or -1 without a table.
int Dbfsetscope(const char *top, const char *bottom);
// Removes the current table's scope; 0, or -1 without a table.
int Dbfclearscope(void);
// Sets Show_deleted: records marked deleted are shown (on) or passed over, in every table.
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
// ("Memo - ..." naming the file, the table and the field): SYSERR_OPEN_FAILED
// for a file missing or not opened, SYSERR_BAD_MEMO for its header; no memory:
// SYSERR_NO_MEMORY "Memouse-Memo:". 0 when it is open.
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
// program through SYSERR_BAD_MEMO ("Memo - ..." naming the table, the field,
// the record and the block); no memory: SYSERR_NO_MEMORY "Memoread-Text:".
// Opening the file fails as Memouse does.
char *Memoread(int number, int32_t *length, int *kind);
// Closes the memo file of the current table, when it has one.
void Memo_close(void);
