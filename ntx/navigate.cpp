// Index-ordered navigation: the index branches of Ntxtop and Ntxskip, one item at a time in either direction.
#include <cstring>

#include "ntx/ntx_internal.h"

namespace {

const char Skip_failure[] = "Ntxskip - Ошибка чтения узла...";

void settle(Ntobl *slot, Uzel *node) {
    slot->node = node;
    slot->item = ntx_slot(node->page, node->current);
}

// From the node that now holds `offset` (read into the node below `node`),
// down to the leaf along the first slots.
void leftmost_below(Ntobl *slot, Uzel *node, int32_t offset, const char *failure) {
    Uzel *below = ntx_read_child(slot, node, offset, failure, SYSERR_IO_FAILED);
    below->current = 0;
    while (below->down != nullptr) {
        below = ntx_read_child(slot, below, ntx_child(ntx_slot(below->page, 0)), failure, SYSERR_IO_FAILED);
        below->current = 0;
    }
    settle(slot, below);
}

// Climbs from `node` while the path came up through its rightmost slot.
// Gives true when an item follows (the cursor is then on it). When none does,
// the cursor stays where it was (the climb changes no node's index), so that
// a backward step goes to the item before the last, in every tree shape.
bool climb_forward(Ntobl *slot, Uzel *node) {
    Uzel *start = node;
    for (;;) {
        if (node->up == nullptr) {
            slot->node = start;
            return false;
        }
        node = node->up;
        slot->node = node;
        if (node->current != node->count) {
            slot->item = ntx_slot(node->page, node->current);
            return true;
        }
        // The path went down through the rightmost slot: nothing follows here.
    }
}

void step_forward(Ntobl *slot) {
    Uzel *node = slot->node;
    if (node->down == nullptr) {
        if (node->current < node->count - 1) {
            node->current = static_cast<int16_t>(node->current + 1);
            settle(slot, node);
            return;
        }
        // Running off the end leaves the item pointer on the last item, whose key is then tested.
        if (!climb_forward(slot, node)) Eof_flag = 1;
        return;
    }
    const int c = node->current;
    if (c < node->count && ntx_child(ntx_slot(node->page, c + 1)) != 0) {
        node->current = static_cast<int16_t>(c + 1);
        leftmost_below(slot, node, ntx_child(ntx_slot(node->page, c + 1)), Skip_failure);
        return;
    }
    if (!climb_forward(slot, node)) Eof_flag = 1;
}

// The key at the cursor, with room for the scope's bounds, for Dbfscope.
const char *key_for_scope(Ntobl *slot) {
    int room = 0;
    if (Cur_db->scope_top) room = static_cast<int>(std::strlen(Cur_db->scope_top));
    if (Cur_db->scope_bottom && static_cast<int>(std::strlen(Cur_db->scope_bottom)) > room) {
        room = static_cast<int>(std::strlen(Cur_db->scope_bottom));
    }
    return ntx_cursor_key(slot, room);
}

void step_backward(Ntobl *slot) {
    Uzel *node = slot->node;
    if (node->down == nullptr) {
        if (node->current > 0) {
            node->current = static_cast<int16_t>(node->current - 1);
            settle(slot, node);
            return;
        }
        Uzel *leaf = node;
        if (node->up == nullptr) {
            Bof_flag = 1;
            return;
        }
        node = node->up;
        while (node->current == 0) {
            if (node->up == nullptr) {
                // Back on the first item: the nodes kept their pages and indexes.
                Bof_flag = 1;
                slot->node = leaf;
                return;
            }
            node = node->up;
        }
        node->current = static_cast<int16_t>(node->current - 1);
        settle(slot, node);
        return;
    }
    Uzel *below = ntx_read_child(slot, node, ntx_child(ntx_slot(node->page, node->current)), Skip_failure, SYSERR_IO_FAILED);
    below->current = static_cast<int16_t>(below->count - 1);
    while (below->down != nullptr) {
        below->current = below->count;
        below = ntx_read_child(slot, below, ntx_child(ntx_slot(below->page, below->count)), Skip_failure, SYSERR_IO_FAILED);
        below->current = static_cast<int16_t>(below->count - 1);
    }
    if (below->current < 0) below->current = 0;  // an empty page: stand on its rightmost slot
    settle(slot, below);
}

}  // namespace

int32_t Ntxtop_index(void) {
    Ntobl *slot = ntx_controlling();
    if (Cur_db->scope_marker != nullptr) {
        Ntxfind(Cur_db->scope_top ? Cur_db->scope_top : "", 1);
        if (Found_flag == 0) {
            if (Cur_db->scope_bottom != nullptr) {
                // Not found, the search may have stopped on a hidden record inside the
                // scope: it is passed over like one outside it.
                while (!Eof_flag && (!Dbfscope(key_for_scope(slot)) || !Dbfvisible())) Ntxskip(1);
            } else {
                Eof_flag = 1;
            }
        }
        return Dbfrecno();
    }
    Uzel *node = ntx_top(slot);
    node->current = 0;
    settle(slot, node);
    if (ntx_child(slot->item) != 0) {
        leftmost_below(slot, node, ntx_child(slot->item), "Ntxtop - Ошибка чтения узла...");
    }
    Dbfsetrec(ntx_recno(slot->item));
    return Dbfrecno();
}

void Ntxskip_index(int32_t count) {
    Ntobl *slot = ntx_controlling();
    Eof_flag = 0;
    Bof_flag = 0;
    bool forward = count > 0;
    bool end_hit = false, beginning_hit = false;
    for (;;) {
        if (forward) {
            step_forward(slot);
        } else {
            step_backward(slot);
        }
        if (!Eof_flag) Dbfsetrec(ntx_recno(slot->item));
        const bool inside = Cur_db->scope_marker == nullptr || Dbfscope(key_for_scope(slot)) != 0;
        if (Dbfvisible() && inside) break;
        if (forward) {
            if (Eof_flag || !inside) {
                forward = false;
                Eof_flag = 0;
                end_hit = true;
            }
        } else if (Bof_flag || !inside) {
            forward = true;
            Bof_flag = 0;
            beginning_hit = true;
        }
        if (end_hit && beginning_hit) break;
    }
    if (end_hit) Eof_flag = 1;
    if (beginning_hit) Bof_flag = 1;
}
