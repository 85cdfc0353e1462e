// The bits of Visual FoxPro's _NullFlags field.
#include "app/load/null_flags.h"

#include "dbf/dbf.h"
#include "dbf/descriptor.h"
#include "toolkit/cp866.h"

namespace app {

namespace {

constexpr unsigned char kNullable = 0x02;

bool is_null_flags_field(const Field &field) {
    return Dbf_is_system_field(field.type, field.rest[0]) != 0 && SZCMP(field.name, "_NullFlags") == 0;
}

}  // namespace

NullFlags::NullFlags(const DB &table) : bits_(static_cast<std::size_t>(table.field_count)) {
    for (int i = 0; i < table.field_count; ++i) {
        if (is_null_flags_field(table.fields[i])) flags_field_ = i;
    }
    if (flags_field_ < 0) return;
    int next = 0;
    for (int i = 0; i < table.field_count; ++i) {
        const Field &field = table.fields[i];
        if (Dbf_is_system_field(field.type, field.rest[0]) != 0) continue;
        Bits &bits = bits_[static_cast<std::size_t>(i)];
        if (field.type == 'V' || field.type == 'Q') bits.length = next++;
        if ((field.rest[0] & kNullable) != 0) bits.null = next++;
    }
}

bool NullFlags::bit(const DB &table, int number) const {
    const Field &flags = table.fields[flags_field_];
    if (number < 0 || number / 8 >= flags.length) return false;
    return (static_cast<unsigned char>(flags.value[number / 8]) >> (number % 8) & 1) != 0;
}

bool NullFlags::is_null(const DB &table, int i) const {
    return flags_field_ >= 0 && bit(table, bits_[static_cast<std::size_t>(i)].null);
}

std::string_view NullFlags::varying(const DB &table, int i, std::string_view value) const {
    if (flags_field_ < 0 || value.empty() || !bit(table, bits_[static_cast<std::size_t>(i)].length)) return value;
    const auto length = static_cast<unsigned char>(value.back());
    return value.substr(0, length < value.size() ? length : value.size() - 1);
}

}  // namespace app
