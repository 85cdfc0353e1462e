// Internals of the memo files: the record of an open memo file and the chain that holds them.
#pragma once

#include <cstdint>

#include "dbf/dbf.h"

// An open memo file, kept with its table until Dbf_close.
struct Memo {
    DB *table;           // the table whose memo file this is
    int32_t handle;
    int kind;            // MEMO_DBASE3, MEMO_DBASE4 or MEMO_FOXPRO
    int32_t block_size;  // bytes per block; block n starts at n x block_size
    int64_t size;        // the file's size, taken on opening
    Hstr file;           // the file's name, for the messages
    Memo *next;
};

// The memo file of the table `db`, or none.
Memo *Memo_of(const DB *db);

// SYSERR with "Memo - ", `complaint` and ": таблица T, поле F, запись R, блок B"
// for the current table, field `number` (from 1) and its current record, and
// SYSERR_BAD_MEMO.
[[noreturn]] void Memo_fail(const char *complaint, int number, int64_t block);
