// Visual FoxPro's _NullFlags: the writer's system field whose bits say which
// of a record's nullable fields are NULL and which varying fields (V, Q) are
// shorter than their width.
//
// The bits are numbered from bit 0 of the field's first byte, in field order:
// a V or Q field takes one bit for its length (set: the field's last byte is
// the length of its value), then every nullable field (descriptor byte 18,
// 0x02) one bit for NULL.
#pragma once

#include <string_view>
#include <vector>

struct DB;

namespace app {

class NullFlags {
public:
    // The bits of the open table's fields; none when it has no _NullFlags field.
    explicit NullFlags(const DB &table);

    // Whether field `i` (from 0) of the current record is NULL by its bit.
    bool is_null(const DB &table, int i) const;
    // The value of field `i`, a V or Q field whose bytes are `value`: up to
    // the length its last byte gives when its length bit is set, else whole.
    std::string_view varying(const DB &table, int i, std::string_view value) const;

private:
    bool bit(const DB &table, int number) const;

    struct Bits {
        int null = -1;    // -1: none
        int length = -1;
    };
    int flags_field_ = -1;
    std::vector<Bits> bits_;
};

}  // namespace app
