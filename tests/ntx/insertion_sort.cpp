// The sort's earlier run-file merge: every flush merges its chunk into the run file's blocks by insertion.
#include "insertion_sort.h"

#include <unistd.h>

#include <cstring>

#include "ntx/ntx_internal.h"

namespace ntxtest::insertion {
namespace {

// A run of items in memory: the sorted chunk in the second half, or a block read into the first.
struct Chunk {
    char *items;
    int width;
    int key_length;
};

char *item_at(const Chunk &chunk, long k) { return chunk.items + k * chunk.width; }
int compare(const Chunk &chunk, const char *a, const char *b) { return ntx_item_compare(a, b, chunk.key_length); }
bool in_memory(const Sort_stream *stream) { return stream->capacity >= stream->total; }

// Copies the items of the first half, in the order Sort_qsort found, into the second half.
void copy_sorted(Sort_stream *stream, int count) {
    const int width = stream->key_length + 4;
    char *second = stream->buffer + static_cast<long>(stream->capacity) * width;
    for (int k = 0; k < count; ++k) {
        std::memcpy(second + static_cast<long>(k) * width,
                    stream->buffer + static_cast<long>(stream->order[k + 1]) * width, static_cast<size_t>(width));
    }
}

void set_copy(Hstr *copy, const char *item, int width) {
    if (*copy == nullptr) STRSIM(copy, width, '\0');
    std::memcpy(*copy, item, static_cast<size_t>(width));
}

// Inserts the chunk's smallest items into block `number`, whose node says it
// holds items beyond them; the items pushed out of the block take their places
// in the chunk. Gives the number of chunk items used (g - 1).
int merge_into_block(Sort_stream *stream, Sort_block *node, long number, const Chunk &chunk, int count) {
    const int width = chunk.width;
    const int capacity = stream->capacity;
    const long block_bytes = static_cast<long>(capacity) * width;
    const Chunk block{stream->buffer, width, chunk.key_length};

    ntx_seek(stream->run_file, number * block_bytes, SEEK_SET, "sort_flush", stream->run_name);
    if (ntx_read(stream->run_file, block.items, static_cast<int>(block_bytes), "sort_flush", stream->run_name) !=
        block_bytes) {
        ntx_fail("sort_flush - Ошибка чтения файла ", stream->run_name, 3);
    }

    int g = 1;
    for (;;) {
        char *s = item_at(chunk, g - 1);
        int low = 0, high = capacity - 1;
        while (high - low >= 2) {
            const int mid = (low + high) / 2;
            if (compare(block, item_at(block, mid), s) > 0) {
                high = mid;
            } else {
                low = mid;
            }
        }
        int p = compare(block, item_at(block, low), s) > 0 ? low : high;
        // The last item falls out into the chunk, in the place of the item put in.
        std::memcpy(stream->scratch, item_at(block, capacity - 1), static_cast<size_t>(width));
        std::memmove(item_at(block, p + 1), item_at(block, p), static_cast<size_t>(capacity - 1 - p) * width);
        std::memcpy(item_at(block, p), s, static_cast<size_t>(width));
        std::memcpy(s, stream->scratch, static_cast<size_t>(width));
        set_copy(&node->last, item_at(block, capacity - 1), width);

        ++g;
        ++p;
        if (g > count || p > capacity - 1) break;
        if (compare(block, node->last, item_at(chunk, g - 1)) < 0) break;
    }
    set_copy(&node->first, item_at(block, 0), width);
    set_copy(&node->last, item_at(block, capacity - 1), width);
    ntx_seek(stream->run_file, number * block_bytes, SEEK_SET, "sort_flush", stream->run_name);
    ntx_write(stream->run_file, block.items, static_cast<int>(block_bytes), "sort_flush", stream->run_name);
    return g - 1;
}

// The items that fell out came largest first: put them in ascending order.
void reverse(const Chunk &chunk, int count, char *scratch) {
    for (int a = 0, b = count - 1; a < b; ++a, --b) {
        std::memcpy(scratch, item_at(chunk, a), static_cast<size_t>(chunk.width));
        std::memcpy(item_at(chunk, a), item_at(chunk, b), static_cast<size_t>(chunk.width));
        std::memcpy(item_at(chunk, b), scratch, static_cast<size_t>(chunk.width));
    }
}

// Reads the next block of the run file into the first half; gives the items read.
int32_t read_block(Sort_stream *stream, const char *operation) {
    const int width = stream->key_length + 4;
    const int got = ntx_read(stream->run_file, stream->buffer, stream->capacity * width, operation, stream->run_name);
    return got / width;
}

}  // namespace

void init(Sort_stream **stream, int32_t total, int key_length) {
    Sort_init(stream, total, key_length);
    if (!in_memory(*stream)) STRSIM(&(*stream)->scratch, key_length + 4, '\0');
}

void put(Sort_stream *stream, const char *key, const int32_t *recno) {
    const int width = stream->key_length + 4;
    char *at = stream->buffer + static_cast<long>(stream->position) * width;
    std::memcpy(at, key, static_cast<size_t>(stream->key_length));
    std::memcpy(at + stream->key_length, recno, 4);
    if (stream->position + 1 >= stream->capacity) {
        flush(stream);
    } else {
        stream->position = static_cast<int16_t>(stream->position + 1);
    }
}

void flush(Sort_stream *stream) {
    const int width = stream->key_length + 4;
    const int count = stream->position + 1;
    char *second = stream->buffer + static_cast<long>(stream->capacity) * width;
    Sort_qsort(stream);
    copy_sorted(stream, count);

    if (in_memory(stream)) {
        std::memcpy(stream->buffer, second, static_cast<size_t>(count) * width);
        stream->position = 0;
        return;
    }

    const Chunk chunk{second, width, stream->key_length};
    bool merged = false;
    long number = 0;
    for (Sort_block *node = stream->blocks; node != nullptr; node = node->next, ++number) {
        if (compare(chunk, node->last, item_at(chunk, 0)) < 0) continue;
        merged = true;
        const int used = merge_into_block(stream, node, number, chunk, count);
        if (node->next != nullptr) reverse(chunk, used, stream->scratch);
    }
    if (merged) {
        std::memcpy(stream->buffer, second, static_cast<size_t>(count) * width);
        Sort_qsort(stream);
        copy_sorted(stream, count);
    }

    ntx_seek(stream->run_file, 0, SEEK_END, "sort_flush", stream->run_name);
    ntx_write(stream->run_file, second, count * width, "sort_flush", stream->run_name);
    Sort_block *node = static_cast<Sort_block *>(Heap_alloc(sizeof(Sort_block)));
    if (node == nullptr) SYSERR("Ошибка sort_flush... ", 1);
    node->first = nullptr;
    node->last = nullptr;
    node->next = nullptr;
    set_copy(&node->first, item_at(chunk, 0), width);
    set_copy(&node->last, item_at(chunk, count - 1), width);
    Sort_block **tail = &stream->blocks;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
    stream->position = 0;
}

void rewind(Sort_stream *stream) {
    stream->position = 0;
    stream->end = 0;
    if (!in_memory(stream)) {
        ntx_seek(stream->run_file, 0, SEEK_SET, "Sort_rewind", stream->run_name);
        stream->loaded = read_block(stream, "Sort_rewind");
    } else {
        stream->loaded = stream->total;
    }
    if (stream->loaded <= 0) stream->end = 1;
}

void next(Sort_stream *stream) {
    if (stream->position + 1 > stream->loaded) {
        stream->loaded = !in_memory(stream) ? read_block(stream, "Sort_next") : 0;
        if (stream->loaded <= 0) stream->end = 1;
        stream->position = 0;
    }
    if (stream->end == 0) {
        stream->current = stream->buffer + static_cast<long>(stream->position) * (stream->key_length + 4);
    }
    stream->position = static_cast<int16_t>(stream->position + 1);
}

void build(const char *expression, const char *file_name) {
    Cur_db->changed = 1;
    const int32_t remembered_recno = Dbfrecno();
    Ntobl *remembered_slot = Cur_obl->controlling;
    Cur_obl->controlling = nullptr;
    Dbfsetrec(1);

    Marray items = nullptr;
    M_SPLIT(expression, &items, '+');
    const int key_length = ntx_expression_length(items);
    Hstr key = nullptr;
    STRSIM(&key, key_length, '\0');

    Sort_stream *stream = nullptr;
    init(&stream, Dbfcount(), key_length);
    while (!Eof_flag) {
        ntx_build_key(items, key, key_length);
        const int32_t recno = Dbfrecno();
        put(stream, key, &recno);
        Dbfsetrec(recno + 1);
    }
    Cur_obl->controlling = remembered_slot;

    stream->position = static_cast<int16_t>(stream->position - 1);
    if (stream->position >= 0) flush(stream);
    rewind(stream);

    Reindex_state *state = nullptr;
    Reindex_init(&state, stream, file_name, expression, 100, -1);
    while (!stream->end) {
        next(stream);
        if (!stream->end) Reindex_add(state, stream, key_length + 4);
    }
    Reindex_done(&state, stream);

    Sort_free(&stream);
    STRFREE(&key);
    M_FREE(&items);
    Dbfsetrec(remembered_recno);
}

}  // namespace ntxtest::insertion
