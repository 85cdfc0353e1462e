// The external sort's stream: Sort_init, Sort_put, Sort_free, and the run file that is the sort's own.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "ntx/ntx_internal.h"

namespace {

// Creates the run file in the current directory under a fresh name: never an
// existing file or a link planted under that name (O_EXCL, O_NOFOLLOW), and
// readable by its owner only. Gives the descriptor, or -1.
int create_run_file(Hstr *name) {
    STRCPY(name, NTX_RUN_FILE_PATTERN);
    // mkostemps opens with O_RDWR | O_CREAT | O_EXCL and mode 0600, and tries
    // other names while one exists.
    return ::mkostemps(*name, NTX_RUN_FILE_SUFFIX, O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

int Sort_init(Sort_stream **variable, int32_t total, int key_length) {
    Sort_stream *stream = static_cast<Sort_stream *>(Heap_alloc(sizeof(Sort_stream)));
    if (stream == nullptr) SYSERR("Sort_init:", SYSERR_NO_MEMORY);
    std::memset(stream, 0, sizeof(Sort_stream));
    stream->key_length = static_cast<int16_t>(key_length);
    stream->total = total;

    const int width = key_length + 4;
    int capacity = 10240 / width;
    for (;;) {
        if (capacity < 10) SYSERR("Sort_init:", SYSERR_NO_MEMORY);
        stream->buffer = static_cast<char *>(Heap_alloc(static_cast<size_t>(2 * capacity * width)));
        if (stream->buffer != nullptr) break;
        capacity /= 2;
        if (capacity < 10) SYSERR("Sort_init:", SYSERR_NO_MEMORY);
    }
    stream->capacity = static_cast<int16_t>(capacity);
    I_ASIZE(&stream->order, capacity);
    *variable = stream;
    if (capacity >= total) return 0;

    stream->merge = sort_merge_new(key_length, capacity);
    if (stream->merge == nullptr) SYSERR("Sort_init:", SYSERR_NO_MEMORY);
    const int fd = create_run_file(&stream->run_name);
    if (fd < 0) SYSERR("Sort_init: Ошибка создания файла !", SYSERR_RUN_FILE);
    stream->run_file = fd;
    return 0;
}

int Sort_put(Sort_stream *stream, const char *key, const int32_t *recno) {
    const int width = stream->key_length + 4;
    char *at = stream->buffer + static_cast<long>(stream->position) * width;
    std::memcpy(at, key, static_cast<size_t>(stream->key_length));
    std::memcpy(at + stream->key_length, recno, 4);
    if (stream->position + 1 >= stream->capacity) {
        sort_flush(stream);
    } else {
        stream->position = static_cast<int16_t>(stream->position + 1);
    }
    return 0;
}

int Sort_free(Sort_stream **variable) {
    Sort_stream *stream = *variable;
    if (stream == nullptr) return 0;
    // Only the file this sort created goes: another build's run file, or
    // whatever else lies in the folder, stays.
    if (stream->run_name != nullptr) {
        ::close(stream->run_file);
        ::unlink(stream->run_name);
        STRFREE(&stream->run_name);
    }
    sort_merge_free(&stream->merge);
    Heap_free(stream->buffer);
    STRFREE(&stream->scratch);
    I_FREE(&stream->order);
    Sort_block *block = stream->blocks;
    while (block != nullptr) {
        Sort_block *next = block->next;
        STRFREE(&block->first);
        STRFREE(&block->last);
        Heap_free(block);
        block = next;
    }
    Heap_free(stream);
    *variable = nullptr;
    return 0;
}
