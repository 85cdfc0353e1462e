// The codes SYSERR is given, named by what failed; one name for each kind of failure, several kinds may share a code.
//
// Only SYSERR_NO_MEMORY changes what the box says ("Out of memory" in place of
// the text); the others keep the failures apart for whoever reads the code.
// The values are the library's own and stay as they are.
#pragma once

enum Syserr_code {
    SYSERR_READ_RESULT = -1,      // Dbfread: a failed read of records, the read's own result as the code
    SYSERR_OPEN_FAILED = 2,       // a table file that cannot be opened, a memo file missing or not opened
    SYSERR_READ_ONLY = 2,         // a write to a table opened for reading only
    SYSERR_NO_INDEX = 2,          // ntxclose: no index slot of that name
    SYSERR_IO_FAILED = 3,         // a failed read, seek or write of a table, an index or the run file
    SYSERR_BAD_TABLE = 3,         // a table header or descriptors that cannot describe its records
    SYSERR_BAD_MEMO = 3,          // a memo file whose header, block or memo cannot be read as one
    SYSERR_INDEX_FILE = 4,        // an index file that cannot be created or opened
    SYSERR_INDEX_TREE = 4,        // Ntxuse: an index tree that cannot be walked down to its first leaf
    SYSERR_BAD_KEY = 4,           // a key or key expression the index cannot hold
    SYSERR_BAD_DESCRIPTION = 4,   // a field description the loader cannot turn into a table
    SYSERR_BAD_VALUE = 4,         // a field value the loader cannot send
    SYSERR_SLOT_LINK = 4,         // Ntxuse: no memory for a further slot (the box shows the label)
    SYSERR_INDEX_HEADER = 5,      // an index header that cannot be read or walked
    SYSERR_NO_FIELD = 7,          // Getfld: no field of that name or number
    SYSERR_RUN_FILE = 7,          // Sort_init: the sort's run file cannot be created
    SYSERR_NO_MEMORY = 8,         // an allocation failed, or a size no block can have
};
