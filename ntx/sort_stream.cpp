// The external sort's stream: Sort_init, Sort_put, Sort_rewind, Sort_next, Sort_free.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "ntx/ntx_internal.h"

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

    STRSIM(&stream->scratch, width, '\0');
    const int fd = ::open(NTX_RUN_FILE, O_RDWR | O_CREAT | O_TRUNC, 0666);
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

namespace {

bool run_file_mode(const Sort_stream *stream) { return stream->capacity < stream->total; }

// Reads the next block of the run file into the first half; gives the items read.
int32_t read_block(Sort_stream *stream, const char *operation) {
    const int width = stream->key_length + 4;
    const int got = ntx_read(stream->run_file, stream->buffer, stream->capacity * width, operation, NTX_RUN_FILE);
    return got / width;
}

}  // namespace

int Sort_rewind(Sort_stream *stream) {
    stream->position = 0;
    stream->end = 0;
    if (run_file_mode(stream)) {
        ntx_seek(stream->run_file, 0, SEEK_SET, "Sort_rewind", NTX_RUN_FILE);
        stream->loaded = read_block(stream, "Sort_rewind");
    } else {
        stream->loaded = stream->total;
    }
    if (stream->loaded <= 0) stream->end = 1;
    return 0;
}

int Sort_next(Sort_stream *stream) {
    if (stream->position + 1 > stream->loaded) {
        stream->loaded = run_file_mode(stream) ? read_block(stream, "Sort_next") : 0;
        if (stream->loaded <= 0) stream->end = 1;
        stream->position = 0;
    }
    if (stream->end == 0) {
        stream->current = stream->buffer + static_cast<long>(stream->position) * (stream->key_length + 4);
    }
    stream->position = static_cast<int16_t>(stream->position + 1);
    return 0;
}

int Sort_free(Sort_stream **variable) {
    Sort_stream *stream = *variable;
    if (stream != nullptr) {
        if (stream->run_file != 0) ::close(stream->run_file);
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
    }
    // The run file has one fixed name: whatever sort left it, it goes.
    ::unlink(NTX_RUN_FILE);
    return 0;
}
