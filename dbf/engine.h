// Internals shared by the table engine's files: register switching, the header check, counting.
#pragma once

#include <cstdint>

#include "dbf/dbf.h"

// Saves Eof_flag, Bof_flag and Cur_size into the current area, when there is one.
void Dbf_save_area(void);
// Makes `area` current and loads the registers from it.
void Dbf_load_area(T_obl *area);

// Stamp = header bytes 1, 2, 3, 12, 13, 14 and a NUL.
void Dbf_take_stamp(const Dbf_header *header);

// Reads the header and the field descriptors of the open table file `fd` into
// `db` (header, field_count, fields with their lengths, offsets and decimals;
// no values), counts its records into db->header.count and gives the file's
// size in *size. A header that cannot describe its records is refused through
// SYSERR_BAD_TABLE with the text of Dbfuse ("Dbfuse - Ошибка в заголовке...", or
// the limit a length passes); a file shorter than the record count its header
// states, or with more records than 32-bit numbers reach, is refused with
// SYSERR_BAD_TABLE and a text naming `file_name`. The field array is taken with the label
// "Dbfuse-Field:".
//
// The records are the whole record slots after the header (a last byte 0x1A
// is the end-of-file byte, not data); past the header's stated count a slot
// counts only while its first byte is a deletion flag (blank or "*").
void Dbf_load_structure(int fd, const char *file_name, DB *db, int64_t *size);
// Its trying face: -1 and the refusal in place of SYSERR (db->fields may then
// be taken; Heap_free releases it).
int Dbf_try_load_structure(int fd, const char *file_name, DB *db, int64_t *size, Dbf_refusal *refusal);

// Writes `size` bytes at file offset `at` of the current table: the one way
// the engine writes to a table file. A table opened read-only is refused
// through SYSERR_READ_ONLY with a text that says so; a failed write gives -1,
// and so does a call without a table. 0 when every byte was written.
int Dbf_write_table(const void *bytes, int size, int64_t at);

// The file name of a table: the name (null: "") up to its first "." and ".dbf",
// written into *file_name (the caller's heap string) and given back.
char *Dbf_file_name(const char *name, Hstr *file_name);

// SYSERR with `text` followed by `detail` (null: nothing) and `code`.
[[noreturn]] void Dbf_fail(const char *text, const char *detail, int code);
