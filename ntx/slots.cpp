// Index slots of a work area: Ntxuse, Ntxfikt, ntxclose and the slot's node chain.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ntx/ntx_internal.h"
#include "toolkit/cp866.h"
#include "toolkit/text.h"

// Keeps the indexes of a work area as a list linked through Sled, with one slot controlling.
// Opening an index appends a slot, reads the header, rebuilds the file if its expression or stamp
// does not match, and only then checks the header, clears the stamp on disk and walks down to the
// first key. That walk builds one node per tree level, linked both ways. Closing unlinks the slot,
// writes the header back with the current stamp and frees the node chain.
Ntobl *ntx_controlling(void) { return Cur_obl ? Cur_obl->controlling : nullptr; }

// slot->node may stand at any level, so the root is found by climbing. The result is null for a
// slot without nodes, such as one made by Ntxfikt.
Uzel *ntx_top(Ntobl *slot) {
    Uzel *node = slot->node;
    while (node != nullptr && node->up != nullptr) node = node->up;
    return node;
}

namespace {

// Appends a slot after the last one of the current area and makes it controlling.
Ntobl *append_slot(void) {
    Ntobl *slot = static_cast<Ntobl *>(Heap_alloc(sizeof(Ntobl)));
    if (Cur_obl->first_slot == nullptr) {
        if (slot == nullptr) SYSERR("Ntxuse-Ntobl:", SYSERR_NO_MEMORY);
        Cur_obl->first_slot = slot;
    } else {
        // The controlling slot is only a starting point nearer the end; the walk still goes on to
        // the slot whose Sled is null.
        Ntobl *last = Cur_obl->controlling ? Cur_obl->controlling : Cur_obl->first_slot;
        while (last->Sled != nullptr) last = last->Sled;
        if (slot == nullptr) SYSERR("Ntxuse-Sled:", SYSERR_SLOT_LINK);
        last->Sled = slot;
    }
    // The slot is already linked here, and clearing it makes its Sled null, which ends the list.
    std::memset(slot, 0, sizeof(Ntobl));
    // Zero would pass for a descriptor in ntxclose, which writes a header for any handle >= 0.
    slot->handle = -1;
    Cur_obl->controlling = slot;
    return slot;
}

// Links upward only; descend_leftmost sets the parent's down pointer itself.
Uzel *new_node(Uzel *up) {
    Uzel *node = static_cast<Uzel *>(Heap_alloc(sizeof(Uzel)));
    if (node == nullptr) SYSERR("Ntxuse-Uzel:", SYSERR_NO_MEMORY);
    std::memset(node, 0, sizeof(Uzel));
    STRSIM(&node->page, NTX_PAGE + 24, '\0');
    node->up = up;
    return node;
}

// Rewinds first, because Ntxuse calls this a second time on the same descriptor after a rebuild.
void read_header(Ntobl *slot) {
    std::memset(slot->header, 0, NTX_HEADER);
    if (::lseek(slot->handle, 0, SEEK_SET) != 0) SYSERR("Ntxuse - Ошибка в заголовке...", SYSERR_INDEX_HEADER);
    int got = 0;
    while (got < NTX_HEADER) {
        const ssize_t part = ::read(slot->handle, slot->header + got, static_cast<size_t>(NTX_HEADER - got));
        if (part < 0) SYSERR("Ntxuse - Ошибка в заголовке...", SYSERR_INDEX_HEADER);
        if (part == 0) break;  // a short file leaves zeros, which no stamp matches
        got += static_cast<int>(part);
    }
}

// The index belongs to another key expression or another state of the table.
bool stale(const Ntobl *slot, const char *expression) {
    // One byte longer than the field, so the copy ends in a zero even when the field has none.
    char stored[NTX_EXPRESSION_ROOM + 1] = {0};
    std::memcpy(stored, slot->header + NTX_H_EXPRESSION, NTX_EXPRESSION_ROOM);
    // An expression without its zero inside the field counts as stale, so the index is rebuilt
    // rather than refused.
    if (std::memchr(stored, '\0', NTX_EXPRESSION_ROOM) == nullptr) return true;
    if (SZCMP(expression, stored) != 0) return true;
    return std::memcmp(slot->header + NTX_STAMP_AT, Stamp, 6) != 0;
}

void descend_leftmost(Ntobl *slot) {
    // Every level holds a page, so no tree is deeper than its pages.
    const int32_t root = ntx_get32(slot->header + NTX_H_ROOT);
    // With the root at 3 * NTX_PAGE the limit is 3: three levels may be read, and a child below
    // the third is an error. This also ends a walk whose child offsets form a loop.
    int limit = root / NTX_PAGE;
    if (limit > NTX_MAX_DEPTH) limit = NTX_MAX_DEPTH;
    Uzel *node = slot->node;
    int32_t offset = root;
    for (int depth = 1;; ++depth) {
        ntx_read_page(slot, node, offset, "Ntxuse - Ошибка чтения узла...", SYSERR_INDEX_TREE);
        node->current = 0;
        // The slot follows the walk down, so at the end node is the leftmost leaf and item its
        // first entry.
        slot->node = node;
        slot->item = ntx_slot(node->page, 0);
        offset = ntx_child(slot->item);
        if (offset == 0) break;
        if (depth >= limit) SYSERR("Ntxuse - Ошибка чтения узла...", SYSERR_INDEX_TREE);
        node->down = new_node(node);
        node = node->down;
    }
}

// Neither unlinks the slot nor closes its file; ntxclose does both beforehand.
void free_slot(Ntobl *slot) {
    Uzel *node = ntx_top(slot);
    while (node != nullptr) {
        // Taken before the node is freed, as the link lies inside it.
        Uzel *down = node->down;
        STRFREE(&node->page);
        Heap_free(node);
        node = down;
    }
    ntx_cache_free(slot);
    STRFREEALL(&slot->name, &slot->key, &slot->cursor_key, static_cast<Hstr *>(nullptr));
    M_FREE(&slot->items);
    Heap_free(slot);
}

}  // namespace

// Adds a controlling slot with no file and no nodes. Its fixed name is what ntxclose looks for
// when no name is given and the controlling slot has no open file.
void Ntxfikt(void) {
    if (Cur_obl == nullptr || Cur_db == nullptr) return;
    Ntobl *slot = append_slot();
    slot->handle = -1;
    STRCPY(&slot->name, "Fikt_area");
}

// Returns the slot's own name string, which lives until ntxclose frees the slot, or null when
// there is no work area, table or name.
char *Ntxuse(const char *name, const char *expression) {
    if (Cur_obl == nullptr || Cur_db == nullptr || name == nullptr) return nullptr;
    if (expression == nullptr) expression = "";
    Hstr base = nullptr, file_name = nullptr;
    TOKEN(name, &base, 1, '.');
    STRJOIN(&file_name, base, ".ntx", static_cast<const char *>(nullptr));
    if (!FEXIST(file_name)) Ntx_creat(expression, name, 100, -1);

    Ntobl *slot = append_slot();
    slot->node = new_node(nullptr);
    STRCPY(&slot->name, base);
    STRFREE(&base);

    Hstr found = nullptr;
    const int fd = ::open(FFIND(file_name, &found), O_RDWR);
    STRFREE(&found);
    if (fd <= 0) ntx_fail("Ntxuse - Ошибка открытия файла ", file_name, SYSERR_INDEX_FILE);
    slot->handle = fd;

    read_header(slot);
    if (stale(slot, expression)) {
        // The rebuild gets the open descriptor, where the creation above passes -1. The header in
        // memory is then out of date and must be read again.
        Ntx_creat(expression, name, 100, fd);
        read_header(slot);
    }
    struct stat facts;
    // The size is taken after a possible rebuild, since ntx_read_page measures page offsets
    // against it.
    if (::fstat(fd, &facts) != 0) SYSERR("Ntxuse - Ошибка в заголовке...", SYSERR_INDEX_HEADER);
    // Page offsets are 32-bit, so a larger size would be of no use and is cut to the largest such
    // offset.
    slot->file_size = facts.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(facts.st_size);
    ntx_check_header(slot->header, slot->file_size);

    // Zeros in the stamp mark the index as open.
    std::memset(slot->header + NTX_STAMP_AT, 0, 7);
    // Until ntxclose writes the stamp back, the file matches no stamp, so an index that was never
    // closed is rebuilt at its next opening.
    ntx_seek(fd, NTX_STAMP_AT, SEEK_SET, "Ntxuse", file_name);
    ntx_write(fd, slot->header + NTX_STAMP_AT, 6, "Ntxuse", file_name);

    descend_leftmost(slot);

    char expression_copy[NTX_EXPRESSION_ROOM + 1] = {0};
    std::memcpy(expression_copy, slot->header + NTX_H_EXPRESSION, NTX_EXPRESSION_ROOM);
    Marray items = nullptr;
    M_SPLIT(expression_copy, &items, '+');
    const int length = ntx_expression_length(items);
    const int key_length = ntx_key_length(slot);
    // Room for the header's key length too, which the key is filled up to.
    slot->key_room = length > key_length ? length : key_length;
    STRSIM(&slot->key, slot->key_room, '\0');
    // The slot takes over the split expression; free_slot releases it.
    slot->items = items;
    STRFREE(&file_name);

    Cur_db->capacity = 1;
    Ntxtop();
    return slot->name;
}

// Without a name, closes the controlling index if it has an open file, otherwise a slot named
// Fikt_area. A name that is not in the list is an error.
int ntxclose(const char *name) {
    if (Cur_obl == nullptr) return -1;
    Ntobl *controlling = Cur_obl->controlling;
    Hstr looked_for = nullptr;
    if (name != nullptr) {
        STRCPY(&looked_for, name);
    } else if (controlling != nullptr && controlling->handle > 0) {
        STRCPY(&looked_for, controlling->name);
    } else {
        STRCPY(&looked_for, "Fikt_area");
    }

    Ntobl *before = nullptr, *slot = Cur_obl->first_slot;
    while (slot != nullptr && SZCMP(slot->name, looked_for) != 0) {
        before = slot;
        slot = slot->Sled;
    }
    if (slot == nullptr) ntx_fail("Нет индекса ", looked_for, SYSERR_NO_INDEX);

    // Closing any slot also moves control. With A, B, C in the list, closing B makes A controlling
    // and closing A makes B controlling; closing a sole slot leaves none.
    if (before == nullptr) {
        Cur_obl->first_slot = slot->Sled;
        Cur_obl->controlling = slot->Sled;
    } else {
        before->Sled = slot->Sled;
        Cur_obl->controlling = before;
    }

    if (slot->handle >= 0) {
        // The stamp goes into the header in memory first, so a single write from offset 0 stores
        // it together with the rest.
        std::memcpy(slot->header + NTX_STAMP_AT, Stamp, 7);
        if (::lseek(slot->handle, 0, SEEK_SET) != 0 ||
            ::write(slot->handle, slot->header, NTX_HEADER) != NTX_HEADER) {
            ntx_fail("ntxclose - Ошибка при записи заголовка ", looked_for, SYSERR_IO_FAILED);
        }
        ::close(slot->handle);
    }
    STRFREE(&looked_for);
    free_slot(slot);
    return 0;
}
