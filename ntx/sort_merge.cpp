// Reading the sort back: Sort_rewind merges the run file's runs, Sort_next hands out the merged sequence.
//
// The runs lie in a region of the run file, each of `run_items` items, the
// last one possibly shorter. While there are more runs than the fan-in, a
// pass merges every group of fan-in neighbouring runs into one run of the
// other region (the first region holds the runs as written, the second
// follows it), so each pass reads and writes every item once and multiplies
// the run length by the fan-in. The last merge, of at most fan-in runs, is
// not written: Sort_next takes its items one by one. Runs that were written
// in order (keys that arrive ascending) are read back as one run. Every run is read
// through a buffer of its own; all of them share NTX_MERGE_BYTES, and a pass
// writes through the stream's two halves, which are idle by then.
//
// The smallest head of the runs is found by a tree of losers: node 0 holds
// the run whose head comes first, nodes 1 to k - 1 the loser of the match
// played there, and run r enters at leaf k + r. After a run's head is taken,
// its next item plays the matches on the way to the root only: log2 k
// comparisons per item. Items compare in the index's key order
// (ntx_item_compare); a run used up sorts after everything.
#include <unistd.h>

#include <cassert>
#include <cstring>

#include "ntx/ntx_internal.h"

int Sort_fan_in = 64;

namespace {

enum { START_MARKER = -1 };  // sorts before every run while the tree is built

// One run being read: the part of the file not yet buffered, and its head.
struct Run_cursor {
    long next;    // offset of the run's first item not yet read
    long end;     // offset just past the run
    char *buffer;
    char *head;   // the run's smallest unread item; none once the run is used up
    char *stop;   // just past the buffer's last item read
};

}  // namespace

struct Sort_merge {
    char *memory;        // fan_in buffers of buffer_items items each
    int fan_in;
    int buffer_items;
    int width;
    int key_length;
    long base;           // offset of the region holding the runs
    long run_items;      // items of every run there but the last
    int runs;            // runs of the merge under way
    bool taken;          // Sort_next handed out the head of the winner's run
    bool in_order;       // every run as written starts after the one before it ends
    bool noted;          // a run was noted: previous_last holds its last item
    Run_cursor *cursor;  // fan_in of them, in the record's own block
    int *tree;           // fan_in nodes, likewise
    char *previous_last; // one item, likewise
};

Sort_merge *sort_merge_new(int key_length, int capacity) {
    int fan_in = Sort_fan_in;
    if (fan_in < 2) fan_in = 2;
    if (fan_in > NTX_MAX_FAN_IN) fan_in = NTX_MAX_FAN_IN;
    const size_t record_bytes =
        sizeof(Sort_merge) + fan_in * (sizeof(Run_cursor) + sizeof(int)) + static_cast<size_t>(key_length) + 4;
    Sort_merge *merge = static_cast<Sort_merge *>(Heap_alloc(record_bytes));
    if (merge == nullptr) return nullptr;
    std::memset(merge, 0, record_bytes);
    merge->cursor = reinterpret_cast<Run_cursor *>(merge + 1);
    merge->tree = reinterpret_cast<int *>(merge->cursor + fan_in);
    merge->previous_last = reinterpret_cast<char *>(merge->tree + fan_in);
    merge->in_order = true;
    merge->fan_in = fan_in;
    merge->width = key_length + 4;
    merge->key_length = key_length;
    merge->run_items = capacity;
    // Like the halves, the buffers shrink when memory is short, down to one item a run.
    for (long bytes = NTX_MERGE_BYTES;; bytes /= 2) {
        merge->buffer_items = static_cast<int>(bytes / (static_cast<long>(fan_in) * merge->width));
        if (merge->buffer_items < 1) merge->buffer_items = 1;
        merge->memory =
            static_cast<char *>(Heap_alloc(static_cast<size_t>(fan_in) * merge->buffer_items * merge->width));
        if (merge->memory != nullptr) return merge;
        if (merge->buffer_items == 1) break;
    }
    Heap_free(merge);
    return nullptr;
}

void sort_merge_note_run(Sort_merge *merge, const char *first, const char *last) {
    if (merge->noted && ntx_item_compare(merge->previous_last, first, merge->key_length) > 0) merge->in_order = false;
    std::memcpy(merge->previous_last, last, static_cast<size_t>(merge->width));
    merge->noted = true;
}

void sort_merge_free(Sort_merge **merge) {
    if (*merge == nullptr) return;
    Heap_free((*merge)->memory);
    Heap_free(*merge);
    *merge = nullptr;
}

namespace {

// Whether run a's head comes before run b's; the start marker comes first,
// a used-up run last, and equal items (never two of one build) by run.
bool before(const Sort_merge *merge, int a, int b) {
    if (a == START_MARKER) return b != START_MARKER;
    if (b == START_MARKER) return false;
    const char *head_a = merge->cursor[a].head, *head_b = merge->cursor[b].head;
    if (head_a == nullptr) return false;
    if (head_b == nullptr) return true;
    const int order = ntx_item_compare(head_a, head_b, merge->key_length);
    return order < 0 || (order == 0 && a < b);
}

// Run r's head changed: it plays the matches on its way to the root.
void replay(Sort_merge *merge, int r) {
    int climbing = r;
    for (int node = (r + merge->runs) / 2; node > 0; node /= 2) {
        if (before(merge, merge->tree[node], climbing)) {
            const int loser = climbing;
            climbing = merge->tree[node];
            merge->tree[node] = loser;
        }
    }
    merge->tree[0] = climbing;
}

// Fills the run's buffer from the file, or marks the run used up.
void refill(const Sort_stream *stream, Run_cursor *cursor, long buffer_bytes, const char *operation) {
    if (cursor->next >= cursor->end) {
        cursor->head = nullptr;
        return;
    }
    const long wanted = cursor->end - cursor->next < buffer_bytes ? cursor->end - cursor->next : buffer_bytes;
    ntx_seek(stream->run_file, cursor->next, SEEK_SET, operation, stream->run_name);
    // The run file is the sort's own: a run that ends early was cut by someone.
    if (ntx_read(stream->run_file, cursor->buffer, static_cast<int>(wanted), operation, stream->run_name) != wanted) {
        Hstr text = nullptr;
        STRJOIN(&text, operation, " - Ошибка чтения файла ", static_cast<const char *>(nullptr));
        ntx_fail(text, stream->run_name, SYSERR_IO_FAILED);
    }
    cursor->next += wanted;
    cursor->head = cursor->buffer;
    cursor->stop = cursor->buffer + wanted;
}

// The winner's run gives up its head; its next item takes part.
void advance(const Sort_stream *stream, Sort_merge *merge, const char *operation) {
    const int r = merge->tree[0];
    Run_cursor *cursor = &merge->cursor[r];
    cursor->head += merge->width;
    if (cursor->head == cursor->stop) {
        refill(stream, cursor, static_cast<long>(merge->buffer_items) * merge->width, operation);
    }
    replay(merge, r);
}

// Starts merging `count` runs of the current region from run `first` on.
void start(const Sort_stream *stream, Sort_merge *merge, long first, int count, const char *operation) {
    const long run_bytes = merge->run_items * merge->width;
    const long region_end = merge->base + static_cast<long>(stream->written) * merge->width;
    const long buffer_bytes = static_cast<long>(merge->buffer_items) * merge->width;
    merge->runs = count;
    merge->taken = false;
    for (int r = 0; r < count; ++r) {
        Run_cursor *cursor = &merge->cursor[r];
        cursor->next = merge->base + (first + r) * run_bytes;
        cursor->end = cursor->next + run_bytes < region_end ? cursor->next + run_bytes : region_end;
        cursor->buffer = merge->memory + r * buffer_bytes;
        refill(stream, cursor, buffer_bytes, operation);
        merge->tree[r] = START_MARKER;
    }
    for (int r = count - 1; r >= 0; --r) replay(merge, r);
    assert(merge->tree[0] >= 0 && merge->tree[0] < count);
}

long run_count(const Sort_stream *stream, const Sort_merge *merge) {
    return (stream->written + merge->run_items - 1) / merge->run_items;
}

// One pass: every group of fan-in runs becomes one run of the other region,
// written through the stream's two halves.
void merge_pass(Sort_stream *stream, Sort_merge *merge) {
    const int width = merge->width;
    const long region_bytes = static_cast<long>(stream->written) * width;
    const long target = merge->base == 0 ? region_bytes : 0;
    const long runs = run_count(stream, merge);
    const int room = 2 * stream->capacity;
    long out = target;
    for (long first = 0; first < runs; first += merge->fan_in) {
        const int count = static_cast<int>(runs - first < merge->fan_in ? runs - first : merge->fan_in);
        start(stream, merge, first, count, "Sort_rewind");
        int held = 0;
        for (;;) {
            const char *head = merge->cursor[merge->tree[0]].head;
            if (head == nullptr || held == room) {
                ntx_seek(stream->run_file, out, SEEK_SET, "Sort_rewind", stream->run_name);
                ntx_write(stream->run_file, stream->buffer, held * width, "Sort_rewind", stream->run_name);
                out += static_cast<long>(held) * width;
                held = 0;
                if (head == nullptr) break;
            }
            std::memcpy(stream->buffer + static_cast<long>(held) * width, head, static_cast<size_t>(width));
            ++held;
            advance(stream, merge, "Sort_rewind");
        }
    }
    merge->base = target;
    merge->run_items *= merge->fan_in;
}

}  // namespace

int Sort_rewind(Sort_stream *stream) {
    stream->position = 0;
    stream->end = 0;
    Sort_merge *merge = stream->merge;
    if (merge == nullptr) {
        stream->loaded = stream->total;
        if (stream->loaded <= 0) stream->end = 1;
        return 0;
    }
    stream->loaded = 0;
    if (stream->written == 0) {
        stream->end = 1;
        return 0;
    }
    // Runs written in order are one sorted run: read back without a merge.
    if (merge->in_order) merge->run_items = stream->written;
    while (run_count(stream, merge) > merge->fan_in) merge_pass(stream, merge);
    start(stream, merge, 0, static_cast<int>(run_count(stream, merge)), "Sort_rewind");
    return 0;
}

int Sort_next(Sort_stream *stream) {
    Sort_merge *merge = stream->merge;
    if (merge == nullptr) {
        if (stream->position + 1 > stream->loaded) {
            stream->loaded = 0;
            stream->end = 1;
            stream->position = 0;
        }
        if (stream->end == 0) {
            stream->current = stream->buffer + static_cast<long>(stream->position) * (stream->key_length + 4);
        }
        stream->position = static_cast<int16_t>(stream->position + 1);
        return 0;
    }
    if (stream->end != 0) return 0;
    // The item handed out last stays valid until now: only then does its run move on.
    if (merge->taken) advance(stream, merge, "Sort_next");
    char *head = merge->cursor[merge->tree[0]].head;
    if (head == nullptr) {
        stream->end = 1;
        merge->taken = false;
        return 0;
    }
    stream->current = head;
    merge->taken = true;
    return 0;
}
