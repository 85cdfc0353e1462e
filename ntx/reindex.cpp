// The bottom-up bulk load of an index file: Reindex_init, Reindex_levels, Reindex_add, Reindex_done.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "ntx/ntx_internal.h"
#include "toolkit/text.h"

// Builds an index file from keys that arrive in ascending order, without splitting a page.
// Reindex_init plans from the stream's total how many keys the pages of each level take, writes
// the header page and keeps one page per level in memory. Reindex_add fills the leaf and, when it
// is full, writes it and sends the arriving key one level up, with the written page as its left
// child. Reindex_done writes the partly filled pages from the leaves to the root, which so lands
// at the offset the header already names.
void ntx_clear_page(char *page, int maximum, int item_size) {
    std::memset(page, 0, NTX_PAGE);
    // Items start right after the count and the maximum + 1 offsets: with maximum 4 and items of
    // 18 bytes the offsets are 12, 30, 48, 66 and 84.
    for (int k = 0; k <= maximum; ++k) ntx_put16(page + 2 + 2 * k, 2 * maximum + 4 + k * item_size);
}

// Deals the keys out in rounds, each giving level i maximum to the power i - 1 keys, and takes the
// last round's excess off the leaves. For 10 keys, maximum 4 and 2 levels, two rounds give 2 root
// keys and 8 leaf keys; the 3 leaf pages get quota 2 with 2 extras, so 3, 3 and 2 keys, and the
// tree has 4 pages.
int Reindex_levels(int32_t total, int maximum, int levels, Iarray quotas, Iarray extras) {
    // Index 0 unused: levels count from 1 (the root) to `levels` (the leaves).
    int64_t keys[NTX_MAX_DEPTH + 1] = {0};
    int64_t pages[NTX_MAX_DEPTH + 1] = {0};
    int64_t n = total;
    while (n > 0) {
        int64_t t = 1;
        for (int i = 1; i <= levels; ++i) {
            keys[i] += t;
            n -= t;
            t *= maximum;
        }
    }
    keys[levels] += n;
    pages[1] = 1;
    quotas[1] = maximum;
    extras[1] = 0;
    int64_t tree_pages = 1;
    for (int i = 2; i <= levels; ++i) {
        // A page with m keys has m + 1 children, so a level has as many pages as the level above
        // has keys and pages together.
        pages[i] = keys[i - 1] + pages[i - 1];
        quotas[i] = static_cast<int32_t>(keys[i] / pages[i]);
        extras[i] = static_cast<int32_t>(keys[i] - quotas[i] * pages[i]);
        tree_pages += pages[i];
    }
    return static_cast<int>(tree_pages);
}

int Reindex_init(Reindex_state **variable, Sort_stream *stream, const char *file_name, const char *expression,
                 int fill, int handle) {
    Reindex_state *state = static_cast<Reindex_state *>(Heap_alloc(sizeof(Reindex_state)));
    if (state == nullptr) SYSERR("Reindex_init:", SYSERR_NO_MEMORY);
    std::memset(state, 0, sizeof(Reindex_state));
    STRCPY(&state->file_name, file_name);

    unsigned char header[NTX_HEADER] = {0};
    const int key_length = stream->key_length;
    ntx_check_key("Reindex_init", key_length, expression);
    const int item_size = key_length + 8;
    const int half = ntx_half(key_length);
    const int maximum = 2 * half;
    ntx_put16(header + NTX_H_SIGNATURE, 6);
    ntx_put16(header + NTX_H_VERSION, 1);
    ntx_put16(header + NTX_H_ITEM_SIZE, item_size);
    ntx_put16(header + NTX_H_KEY_LENGTH, key_length);
    ntx_put16(header + NTX_H_MAXIMUM, maximum);
    ntx_put16(header + NTX_H_HALF, half);
    // Ntx_creat refuses longer expressions; the cut keeps the header whole in any case.
    std::strncpy(reinterpret_cast<char *>(header + NTX_H_EXPRESSION), expression, NTX_MAX_EXPRESSION);

    // Only a fill of 100 lays out a tree (every caller passes 100); any other
    // value would give a quota of 0 or one above the page, so it counts as 100.
    int quota = (fill / 100) * maximum;
    if (quota < 1 || quota > maximum) quota = maximum;
    state->fill_quota = static_cast<int16_t>(quota);
    state->maximum = static_cast<int16_t>(maximum);
    state->item_size = static_cast<int16_t>(item_size);

    int32_t root = NTX_PAGE;
    int levels = 1;
    if (stream->total > 0) {
        levels = 0;
        int64_t n = stream->total, t = quota;
        // Level d is counted as quota to the power d keys: with quota 4 one level carries 4 and
        // two carry 20, so 10 keys need two.
        while (n > 0) {
            ++levels;
            n -= t;
            t *= quota;
        }
        I_ASIZE(&state->quotas, levels);
        I_ASIZE(&state->extras, levels);
        // The header is written before the tree: pages follow it one after another and the root
        // goes last, so the page count gives its offset.
        root = Reindex_levels(stream->total, maximum, levels, state->quotas, state->extras) * NTX_PAGE;
    }
    ntx_put32(header + NTX_H_ROOT, root);
    state->levels = static_cast<int16_t>(levels);

    state->pages = static_cast<char *>(Heap_alloc(static_cast<size_t>(levels) * NTX_PAGE));
    if (state->pages == nullptr) SYSERR("Reindex_init:", SYSERR_NO_MEMORY);
    std::memset(state->pages, 0, static_cast<size_t>(levels) * NTX_PAGE);

    int fd;
    if (handle < 0) {
        // An index found under other letter case is rebuilt in place, not doubled.
        Hstr found = nullptr;
        fd = ::open(FFIND(file_name, &found), O_RDWR | O_CREAT | O_TRUNC, 0666);
        STRFREE(&found);
        if (fd < 0) SYSERR("Reindex_init: Ошибка создания файла !", SYSERR_INDEX_FILE);
    } else {
        // The build's own handle, so that closing it leaves the caller's open.
        fd = ::dup(handle);
        if (fd < 0) SYSERR("Reindex_init: Ошибка создания файла !", SYSERR_INDEX_FILE);
    }
    state->file = fd;
    if (::ftruncate(fd, 0) != 0) ntx_fail("Reindex_init - Ошибка записи в файл ", file_name, SYSERR_IO_FAILED);
    // A duplicated handle shares its file position with the caller's, and truncation does not move
    // it.
    ntx_seek(fd, 0, SEEK_SET, "Reindex_init", file_name);

    std::memcpy(header + NTX_STAMP_AT, Stamp, 7);
    std::memcpy(state->pages, header, NTX_HEADER);
    ntx_write(fd, state->pages, NTX_PAGE, "Reindex_init", file_name);
    // This page served as the header's buffer; its count must be 0 again, the sign for Reindex_add
    // to lay the page out.
    std::memset(state->pages, 0, NTX_PAGE);
    *variable = state;
    return 0;
}

namespace {

char *level_page(Reindex_state *state, int level) { return state->pages + static_cast<long>(level - 1) * NTX_PAGE; }

// Writes a level's page at the file's end; gives its offset.
int32_t write_page(Reindex_state *state, const char *page, const char *operation) {
    const long at = ntx_seek(state->file, 0, SEEK_CUR, operation, state->file_name);
    ntx_write(state->file, page, NTX_PAGE, operation, state->file_name);
    return static_cast<int32_t>(at);
}

}  // namespace

int Reindex_add(Reindex_state *state, Sort_stream *stream, int width) {
    const int key_length = width - 4;
    state->added += 1;
    int32_t link = 0;
    for (int i = state->levels; i >= 1; --i) {
        char *page = level_page(state, i);
        const int target = state->quotas[i] + (state->extras[i] > 0 ? 1 : 0);
        int count = ntx_get16(page);
        if (count == 0) ntx_clear_page(page, state->maximum, state->item_size);
        // The key that finds its page full becomes the separator above: with a target of 3, keys 1
        // to 3 fill the leaf and key 4 goes to the parent.
        if (count == target) {
            if (i < state->levels) ntx_put32(ntx_slot(page, count), link);
            link = write_page(state, page, "Reindex_add");
            if (state->extras[i] > 0) state->extras[i] -= 1;
            ntx_put16(page, 0);
            continue;
        }
        char *slot = ntx_slot(page, count);
        ntx_put32(slot, link);
        std::memcpy(slot + 4, stream->current + key_length, 4);
        std::memcpy(slot + 8, stream->current, static_cast<size_t>(key_length));
        ntx_put16(page, count + 1);
        break;
    }
    return 0;
}

void Reindex_done(Reindex_state **variable, Sort_stream *) {
    Reindex_state *state = *variable;
    if (state->added == 0) {
        char *page = level_page(state, 1);
        ntx_clear_page(page, state->maximum, state->item_size);
        ntx_seek(state->file, NTX_PAGE, SEEK_SET, "Reindex_done", state->file_name);
        ntx_write(state->file, page, NTX_PAGE, "Reindex_done", state->file_name);
    } else {
        int32_t link = 0;
        // Goes bottom up, as a parent can be written only once its last child's offset is in the
        // slot after its last key.
        for (int i = state->levels; i >= 1; --i) {
            char *page = level_page(state, i);
            if (ntx_get16(page) > 0) link = write_page(state, page, "Reindex_done");
            if (i > 1) {
                char *above = level_page(state, i - 1);
                // The plan leaves no page above empty; should one be, its slots are laid out first.
                if (ntx_get16(above) == 0) ntx_clear_page(above, state->maximum, state->item_size);
                ntx_put32(ntx_slot(above, ntx_get16(above)), link);
            }
        }
    }
    ::close(state->file);
    I_FREE(&state->quotas);
    I_FREE(&state->extras);
    Heap_free(state->pages);
    STRFREE(&state->file_name);
    Heap_free(state);
    *variable = nullptr;
}
