// Ntx_creat: builds the index file of the current table for a key expression.
#include <cstring>

#include "ntx/ntx_internal.h"
#include "toolkit/text.h"

int Ntx_creat(const char *expression, const char *name, int fill, int handle) {
    if (Cur_db == nullptr || Cur_obl == nullptr) return -1;
    Cur_db->changed = 1;

    Hstr file_name = nullptr;
    if (name != nullptr) {
        TOKEN(name, &file_name, 1, '.');
    } else {
        STRCPY(&file_name, Cur_db->name);
    }
    STRCAT(&file_name, ".ntx");

    // Without a controlling slot, reading records composes no keys and
    // Dbfsetrec clears the end and beginning flags.
    const int32_t remembered_recno = Dbfrecno();
    Ntobl *remembered_slot = Cur_obl->controlling;
    Cur_obl->controlling = nullptr;
    Dbfsetrec(1);

    Marray items = nullptr;
    M_SPLIT(expression, &items, '+');
    const int key_length = ntx_expression_length(items);
    ntx_check_key("Ntx_creat", key_length, expression);
    Hstr key = nullptr;
    STRSIM(&key, key_length, '\0');

    Sort_stream *stream = nullptr;
    Sort_init(&stream, Dbfcount(), key_length);
    while (!Eof_flag) {
        ntx_build_key(items, key, key_length);
        const int32_t recno = Dbfrecno();
        Sort_put(stream, key, &recno);
        Dbfsetrec(recno + 1);
    }
    Cur_obl->controlling = remembered_slot;

    stream->position = static_cast<int16_t>(stream->position - 1);
    if (stream->position >= 0) sort_flush(stream);
    Sort_rewind(stream);

    // The file written may be one an open slot reads.
    ntx_cache_forget_all();
    Reindex_state *state = nullptr;
    Reindex_init(&state, stream, file_name, expression, fill, handle);
    while (!stream->end) {
        Sort_next(stream);
        if (!stream->end) Reindex_add(state, stream, key_length + 4);
    }
    Reindex_done(&state, stream);

    Sort_free(&stream);
    STRFREE(&file_name);
    STRFREE(&key);
    M_FREE(&items);
    return Dbfsetrec(remembered_recno);
}
