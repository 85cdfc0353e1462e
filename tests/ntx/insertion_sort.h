// The sort's earlier run-file merge, by insertion into the blocks of one sorted file: the reference for the sort's tests.
#pragma once

#include "ntx/ntx.h"

namespace ntxtest::insertion {

// The same calling order as the engine's sort: init, put for every item, the
// finishing flush (position - 1, flush when not negative), rewind, next until
// the end flag, then Sort_free. The stream is the engine's (Sort_init makes
// it and its run file); only the merge differs.
void init(Sort_stream **stream, int32_t total, int key_length);
void put(Sort_stream *stream, const char *key, const int32_t *recno);
void flush(Sort_stream *stream);
void rewind(Sort_stream *stream);
void next(Sort_stream *stream);

// Builds the index file `file_name` of the current table as Ntx_creat does,
// through this sort: the file the build made before runs were merged.
void build(const char *expression, const char *file_name);

}  // namespace ntxtest::insertion
