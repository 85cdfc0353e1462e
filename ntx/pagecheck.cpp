// Validation of what is read from an index file: the header copy and every page, before the engine walks them.
#include <unistd.h>

#include <cstring>

#include "ntx/ntx_internal.h"

// Checks index data before it is used as offsets into memory or the file. The header's key length
// and item maximum must describe a page that fits NTX_PAGE, since the page checks are built on
// those figures. A page is then read whole at a checked offset, and its count and item offsets are
// tested before its node takes the new count. Child reads go one level down the slot's node chain
// and consult the cache for inner levels.
void ntx_check_header(const unsigned char *header, long file_size) {
    const int key_length = ntx_get16(header + NTX_H_KEY_LENGTH);
    const int maximum = ntx_get16(header + NTX_H_MAXIMUM);
    const int32_t root = ntx_get32(header + NTX_H_ROOT);
    bool sound = key_length >= 1 && maximum >= 1 &&
                 4 + 2 * maximum + (maximum + 1) * (key_length + 8) <= NTX_PAGE;
    sound = sound && std::memchr(header + NTX_H_EXPRESSION, '\0', NTX_EXPRESSION_ROOM) != nullptr;
    sound = sound && root >= NTX_PAGE && root % NTX_PAGE == 0 && static_cast<long>(root) + NTX_PAGE <= file_size;
    if (!sound) SYSERR("Ntxuse - Ошибка в заголовке...", SYSERR_INDEX_HEADER);
}

void ntx_read_page(Ntobl *slot, Uzel *node, int32_t offset, const char *failure, int code) {
    if (offset < NTX_PAGE || offset % NTX_PAGE != 0 || static_cast<long>(offset) + NTX_PAGE > slot->file_size) {
        SYSERR(failure, code);
    }
    // One call a page, leaving the file's position alone.
    char *page = node->page;
    // pread may return fewer bytes than asked, so the loop goes on from got; end of file (0) fails
    // just like an error.
    int got = 0;
    while (got < NTX_PAGE) {
        const ssize_t part = ::pread(slot->handle, page + got, static_cast<size_t>(NTX_PAGE - got), offset + got);
        if (part <= 0) SYSERR(failure, code);
        got += static_cast<int>(part);
    }
    const int count = ntx_get16(page);
    if (count < 0 || count > ntx_maximum(slot)) SYSERR(failure, code);
    // The highest offset at which a whole item, key plus 8 bytes, still ends inside the page.
    const int slot_end_limit = NTX_PAGE - (ntx_key_length(slot) + 8);
    // The bound is inclusive: a page with count keys has count + 1 item offsets, so even an empty
    // page has one to check.
    for (int k = 0; k <= count; ++k) {
        const int entry = static_cast<uint16_t>(ntx_get16(page + 2 + 2 * k));
        if (entry < 2 || entry > slot_end_limit) SYSERR(failure, code);
    }
    node->count = static_cast<int16_t>(count);
}

Uzel *ntx_read_child(Ntobl *slot, Uzel *node, int32_t offset, const char *failure, int code) {
    // Every path of the tree is as deep as the leftmost one, which set the chain's depth.
    Uzel *below = node->down;
    if (below == nullptr) SYSERR(failure, code);
    // A node with nothing below it is a leaf. Leaves bypass the cache and are read from the file
    // at each call.
    const bool inner = below->down != nullptr;
    if (inner && ntx_cache_copy(slot, below, offset)) return below;
    ntx_read_page(slot, below, offset, failure, code);
    if (inner) ntx_cache_keep(slot, offset, below->page);
    return below;
}

// The result is the slot's own cursor_key buffer, so the next call for the same slot overwrites
// it.
const char *ntx_cursor_key(Ntobl *slot, int room) {
    const int key_length = ntx_key_length(slot);
    const int size = room > key_length ? room : key_length;
    STRSIM(&slot->cursor_key, size, '\0');
    std::memcpy(slot->cursor_key, ntx_key_of(slot->item), static_cast<size_t>(key_length));
    return slot->cursor_key;
}
