// Reading a field descriptor: name, type letter, length and decimals.
#include "dbf/descriptor.h"

#include <cstring>

#include "toolkit/cp866.h"

namespace {

// The bytes of the record the fields take, the deletion flag included.
int64_t record_bytes(const unsigned char *raw, int count, int short_char) {
    int64_t used = 1;
    for (int i = 0; i < count; ++i) {
        Dbf_descriptor field;
        Dbf_descriptor_read(raw + static_cast<std::ptrdiff_t>(i) * DBF_DESCRIPTOR_SIZE, short_char, &field);
        used += field.length;
    }
    return used;
}

bool is_empty_slot(const unsigned char *raw) {
    for (int i = 0; i < DBF_DESCRIPTOR_SIZE; ++i) {
        if (raw[i] != 0) return false;
    }
    return true;
}

}  // namespace

int Dbf_is_system_field(char type, unsigned char flags) {
    return type == '0' && (flags & DBF_SYSTEM_FIELD_FLAG) != 0 ? 1 : 0;
}

int Dbf_is_level7(unsigned char version) { return version == 0x04 || version == 0x8C ? 1 : 0; }

void Dbf_descriptor7_convert(const unsigned char *raw, unsigned char *classic, char *name) {
    std::memset(classic, 0, DBF_DESCRIPTOR_SIZE);
    std::memcpy(classic, raw, 11);
    classic[11] = raw[32];
    classic[16] = raw[33];
    classic[17] = raw[34];
    std::memcpy(name, raw, DBF7_NAME_SIZE);
    name[DBF7_NAME_SIZE] = '\0';
}

int Dbf_is_terminator(const unsigned char *raw) { return raw[0] == DBF_TERMINATOR ? 1 : 0; }

void Dbf_descriptor_read(const unsigned char *raw, int short_char, Dbf_descriptor *out) {
    std::memcpy(out->name, raw, 11);
    out->name[11] = '\0';  // a name of all 11 bytes must not run into the type letter
    out->type = static_cast<char>(raw[11]);
    if (UPCH866(out->type) == 'C') {
        out->length = short_char ? raw[16] : raw[16] | (raw[17] << 8);
        out->decimals = 0;
    } else {
        out->length = raw[16];
        out->decimals = raw[17];
    }
    out->flags = raw[18];
}

int Dbf_short_char_lengths(const unsigned char *raw, int count, int32_t record_length) {
    if (record_bytes(raw, count, 0) <= record_length) return 0;
    return record_bytes(raw, count, 1) == record_length ? 1 : 0;
}

int Dbf_field_slots(const unsigned char *raw, int slots, int32_t record_length) {
    for (int i = 0; i < slots; ++i) {
        if (!is_empty_slot(raw + static_cast<std::ptrdiff_t>(i) * DBF_DESCRIPTOR_SIZE)) continue;
        const int short_char = Dbf_short_char_lengths(raw, i, record_length);
        return record_bytes(raw, i, short_char) == record_length ? i : slots;
    }
    return slots;
}
