// Key expressions: item lengths, the build's key and the current key (Ntxkey), the key function hook.
#include <cstring>

#include "ntx/ntx_internal.h"
#include "toolkit/text.h"

namespace {

int own_key_function(const char *, Hstr *) { return 0; }

enum Item_kind { FIELD_ITEM, PREFIX_ITEM, FUNCTION_ITEM };

struct Item {
    Item_kind kind;
    int digits;        // of a prefix item
    const char *name;  // field name, or the name given to the key function
};

Item parse_item(const char *text) {
    if (text[0] == '#') return {FUNCTION_ITEM, 0, text + 1};
    if (text[0] == '@' && text[1] >= '0' && text[1] <= '9') return {PREFIX_ITEM, text[1] - '0', text + 2};
    return {FIELD_ITEM, 0, text};
}

// Values are copied before they are justified: Getfld gives the field's own value string.
Hstr Scratch = nullptr;

// Copies up to `length` characters of `text` to key[*at], blanks after a shorter
// text, never beyond `room`.
void append(char *key, int *at, int room, const char *text, int length) {
    const int available = text ? static_cast<int>(std::strlen(text)) : 0;
    for (int k = 0; k < length && *at < room; ++k) key[(*at)++] = k < available ? text[k] : ' ';
}

// The key function's text for a "#" item, at the length it gives.
void append_function(char *key, int *at, int room, const char *name) {
    Hstr text = nullptr;
    const int length = Ntx_key_fn(name, &text);
    if (length > 0) append(key, at, room, text, length);
    STRFREE(&text);
}

}  // namespace

Ntx_key_function Ntx_key_fn = own_key_function;

void Ntxsetkeyfn(Ntx_key_function function) { Ntx_key_fn = function ? function : own_key_function; }

void ntx_check_key(const char *operation, int key_length, const char *expression) {
    if (key_length < 1) ntx_fail(operation, " - Пустой ключ...", SYSERR_BAD_KEY);
    if (key_length > NTX_MAX_KEY) ntx_fail(operation, " - Слишком длинный ключ...", SYSERR_BAD_KEY);
    if (expression && std::strlen(expression) > NTX_MAX_EXPRESSION) {
        ntx_fail(operation, " - Слишком длинное ключевое выражение...", SYSERR_BAD_KEY);
    }
}

int ntx_expression_length(Marray items) {
    int total = 0;
    const int count = M_LEN(items);
    for (int k = 1; k <= count; ++k) {
        const Item item = parse_item(items[k]);
        if (item.kind == FUNCTION_ITEM) {
            Hstr text = nullptr;
            const int length = Ntx_key_fn(item.name, &text);
            STRFREE(&text);
            if (length > 0) total += length;
        } else if (item.kind == PREFIX_ITEM) {
            total += item.digits;
        } else {
            Getfld(item.name, 0);
            total += Fld_len;
        }
    }
    return total;
}

void ntx_build_key(Marray items, char *key, int room) {
    int at = 0;
    const int count = M_LEN(items);
    for (int k = 1; k <= count; ++k) {
        const Item item = parse_item(items[k]);
        if (item.kind == FUNCTION_ITEM) {
            append_function(key, &at, room, item.name);
            continue;
        }
        STRCPY(&Scratch, Getfld(item.name, 0));
        if (Fld_type == 'N') RJUST(Scratch);
        append(key, &at, room, Scratch, item.kind == PREFIX_ITEM ? item.digits : Fld_len);
    }
}

char *Ntxkey(void) {
    Ntobl *slot = ntx_controlling();
    if (slot == nullptr || slot->key == nullptr) return nullptr;
    char *key = slot->key;
    const int room = slot->key_room;
    int at = 0;
    const int count = M_LEN(slot->items);
    for (int k = 1; k <= count; ++k) {
        const Item item = parse_item(slot->items[k]);
        if (item.kind == FUNCTION_ITEM) {
            append_function(key, &at, room, item.name);
            continue;
        }
        const char *value = Getfld(item.name, 0);
        if (item.kind == PREFIX_ITEM) {
            append(key, &at, room, value, item.digits);
        } else if (Fld_type == 'N') {
            STRCPY(&Scratch, value);
            ALLTRIM(Scratch);
            PADL(&Scratch, Fld_len, '0');
            append(key, &at, room, Scratch, static_cast<int>(std::strlen(Scratch)));
        } else {
            append(key, &at, room, value, Fld_len);
        }
    }
    const int key_length = ntx_key_length(slot);
    while (at < key_length && at < room) key[at++] = ' ';
    key[at] = '\0';
    return key;
}

void Ntxrefresh(void) {
    if (Cur_obl == nullptr) return;
    Ntobl *remembered = Cur_obl->controlling;
    for (Ntobl *slot = Cur_obl->first_slot; slot != nullptr; slot = slot->Sled) {
        Cur_obl->controlling = slot;
        if (slot->handle > 0) Ntxkey();
    }
    Cur_obl->controlling = remembered;
}
