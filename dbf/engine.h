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

// Records in a file of `size` bytes (the last byte taken as the end-of-file
// byte); never negative.
int32_t Dbf_count_of(int32_t size, int32_t header_length, int32_t record_length);

// Reads the header and the field descriptors of the open table file `fd` into
// `db` (header, field_count, fields with their lengths, offsets and decimals;
// no values) and gives the file's size in *size. A header that cannot
// describe its records is refused through SYSERR code 3 with the text of
// Dbfuse; the field array is taken with the label "Dbfuse-Field:".
void Dbf_load_structure(int fd, DB *db, int32_t *size);

// Opens a table file for reading and writing; refuses a failed open through
// SYSERR code 2 with Dbfuse's text and the file name.
int Dbf_open_file(const char *file_name);

// The file name of a table: the name up to its first "." and ".dbf".
char *Dbf_file_name(const char *name, Hstr *file_name);

// SYSERR with `text` followed by `detail`.
[[noreturn]] void Dbf_fail(const char *text, const char *detail, int code);
