// sort_flush: sorts the first half and appends it to the run file as one sorted run (or keeps it, in memory).
//
// Every flush of a collecting sort finds a full half, capacity items, except
// the finishing flush, which may find fewer: so the run file holds runs of
// capacity items one after the other, the last one possibly shorter, and the
// merge at Sort_rewind finds every run's bounds from the number of items
// written. A flush never reads the run file: items that arrive in any order
// cost one write of the half, and items that arrive ascending no merge.
#include <unistd.h>

#include <cstring>

#include "ntx/ntx_internal.h"

namespace {

// Copies the items of the first half, in the order Sort_qsort found, into the second half.
void copy_sorted(Sort_stream *stream, int count) {
    const int width = stream->key_length + 4;
    char *second = stream->buffer + static_cast<long>(stream->capacity) * width;
    for (int k = 0; k < count; ++k) {
        std::memcpy(second + static_cast<long>(k) * width,
                    stream->buffer + static_cast<long>(stream->order[k + 1]) * width, static_cast<size_t>(width));
    }
}

}  // namespace

int sort_flush(Sort_stream *stream) {
    const int width = stream->key_length + 4;
    const int count = stream->position + 1;
    char *second = stream->buffer + static_cast<long>(stream->capacity) * width;
    Sort_qsort(stream);
    copy_sorted(stream, count);

    if (stream->merge == nullptr) {
        std::memcpy(stream->buffer, second, static_cast<size_t>(count) * width);
        stream->position = 0;
        return 0;
    }

    sort_merge_note_run(stream->merge, second, second + static_cast<long>(count - 1) * width);
    ntx_seek(stream->run_file, static_cast<long>(stream->written) * width, SEEK_SET, "sort_flush", stream->run_name);
    ntx_write(stream->run_file, second, count * width, "sort_flush", stream->run_name);
    stream->written += count;
    stream->position = 0;
    return 0;
}
