// Seeking in the controlling index: Ntxgorec (a key and record number) and Ntxfind (the first key with a prefix).
#include <cstring>

#include "ntx/ntx_internal.h"

// Finds keys by walking the controlling index from the root page held in memory down the node
// chain, with a binary search in each page. Positions count from 1, so position p is slot p - 1,
// and position n + 1 is the slot past the last key, which has at most a child. Ntxgorec seeks a
// key with its record number and leaves the index slot on the match or where the search ended.
// Ntxfind seeks the first key with a prefix, reports it in Found_flag and can move the table to
// its record.
unsigned char Found_flag = 0;

namespace {

int compare_key(const char *text, const char *slot, int length) {
    return std::memcmp(text, ntx_key_of(slot), static_cast<size_t>(length));
}

// Equal keys: the record numbers decide, as in the key order.
int compare_recno(int32_t recno, const char *slot) {
    const int32_t there = ntx_recno(slot);
    return recno == there ? 0 : (there < recno ? 1 : -1);
}

int prefix_length(const char *text, Ntobl *slot) {
    int length = static_cast<int>(std::strlen(text));
    if (length > ntx_key_length(slot)) length = ntx_key_length(slot);
    return length;
}

}  // namespace

// The result does not tell whether the pair was found: the slot also comes back untouched when it
// has no open file, the key is null or the root is empty.
Ntobl *Ntxgorec(const char *key, int32_t recno) {
    Ntobl *slot = ntx_controlling();
    if (slot == nullptr || slot->handle <= 0 || key == nullptr) return slot;
    const int length = prefix_length(key, slot);
    Uzel *node = ntx_top(slot);
    if (node->count == 0) return slot;
    for (;;) {
        char *page = node->page;
        const int n = node->count;
        int low = 1, high = n + 1;
        bool found = false;
        while (high - low >= 2) {
            const int mid = (low + high) / 2;
            node->current = static_cast<int16_t>(mid - 1);
            slot->item = ntx_slot(page, mid - 1);
            int c = compare_key(key, slot->item, length);
            if (c == 0) c = compare_recno(recno, slot->item);
            if (c == 0) {
                found = true;
                break;
            }
            if (c > 0) {
                low = mid;
            } else {
                high = mid;
            }
        }
        if (found) break;
        int p = low;
        int c = compare_key(key, ntx_slot(page, low - 1), length);
        if (c > 0) {
            p = high;
            c = compare_key(key, ntx_slot(page, high - 1), length);
        }
        if (c == 0) c = compare_recno(recno, ntx_slot(page, p - 1));
        // The pair sorts after entry p, so the next slot's left child covers it; position n + 1 is
        // the last there is.
        if (c > 0 && p < n + 1) ++p;
        node->current = static_cast<int16_t>(p - 1);
        slot->item = ntx_slot(page, p - 1);
        if (c == 0 || node->down == nullptr) break;
        node = ntx_read_child(slot, node, ntx_child(slot->item), "Ntxgorec - Ошибка чтения узла...", SYSERR_IO_FAILED);
    }
    slot->node = node;
    return slot;
}

int Ntxfind(const char *text, int set_record) {
    Ntobl *slot = ntx_controlling();
    Found_flag = 0;
    if (slot == nullptr || slot->handle <= 0 || text == nullptr) return Found_flag;
    const int length = prefix_length(text, slot);
    Uzel *node = ntx_top(slot);
    if (node->count == 0) return Found_flag;

    Uzel *best_node = nullptr;
    int best_position = 0;
    int p = 1;
    for (;;) {
        char *page = node->page;
        const int n = node->count;
        int low = 1, high = n + 1;
        while (high - low >= 2) {
            const int mid = (low + high) / 2;
            slot->item = ntx_slot(page, mid - 1);
            const int c = compare_key(text, slot->item, length);
            node->current = static_cast<int16_t>(mid - 1);
            if (c == 0) {
                Found_flag = 1;
                best_node = node;
                best_position = mid;
            }
            if (c > 0) {
                low = mid;
            } else {
                // An equal key moves high down too, so the search goes on towards the first match
                // in the page.
                high = mid;
            }
        }
        p = low;
        int c = compare_key(text, ntx_slot(page, low - 1), length);
        if (c > 0) {
            p = high;
            const char *last = ntx_slot(page, high - 1);
            // In a leaf the slot past the last key has neither record nor child; the position then
            // falls back to the last key, which is smaller than the text.
            if (ntx_recno(last) == 0 && ntx_child(last) == 0) {
                p = low;
                c = 1;
            } else {
                c = compare_key(text, last, length);
            }
        }
        node->current = static_cast<int16_t>(p - 1);
        const int32_t child = ntx_child(ntx_slot(page, p - 1));
        if (c != 0 && child == 0) break;
        if (c == 0) {
            Found_flag = 1;
            best_node = node;
            best_position = p;
            if (child == 0) break;
            // Equal keys can lie in the subtree to the left.
            Found_flag = 0;
        }
        node = ntx_read_child(slot, node, child, "Ntxfind - Ошибка чтения узла...", SYSERR_IO_FAILED);
    }

    if (Found_flag == 1) {
        while (p > 1 && compare_key(text, ntx_slot(node->page, p - 2), length) == 0) --p;
    } else if (best_node != nullptr) {
        // Nothing further down matched, so the last match remembered is the first in key order;
        // its page is still loaded, as the descent overwrites only lower nodes.
        Found_flag = 1;
        node = best_node;
        p = best_position;
    }
    node->current = static_cast<int16_t>(p - 1);
    slot->node = node;
    slot->item = ntx_slot(node->page, p - 1);
    if (!set_record) return Found_flag;

    Dbfsetrec(ntx_recno(slot->item));
    Eof_flag = 0;
    int result = Found_flag;
    if (!Dbfvisible()) result = 0;
    if (Found_flag == 1) {
        while (!Eof_flag && !Dbfvisible()) Ntxskip(1);
    }
    // A hidden first match counts only once the skip reaches a visible record whose key still has
    // the prefix. With records 4 and 9 under the key and 4 hidden, result is 0 at first and
    // becomes 1 at record 9.
    if (!Eof_flag && compare_key(text, slot->item, length) == 0) result = 1;
    Found_flag = static_cast<unsigned char>(result);
    return Found_flag;
}
