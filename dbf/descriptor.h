// The 32-byte field descriptor of a table file, read by one set of rules for the engine, the loader and the tests.
//
//   OFFSET SIZE  DESCRIPTION
//      0   11    field name, NUL-padded; writers that fill all 11 bytes
//                leave no NUL, and the name keeps its 11th character
//     11    1    type letter, as stored
//     16    1    length; for a character field its low byte
//     17    1    decimals; for a character field the length's high byte,
//                unless the table's fields fit its record only with byte 16
//                alone (writers that keep decimals there too)
//     18    1    field flags of Visual FoxPro: 0x01 a system field, which
//                the writer adds and the user never sees (_NullFlags, type 0)
//
// The descriptors follow the 32-byte file header one after another; a slot
// whose first byte is the terminator 0x0D ends them, even when the header
// length leaves room for more (writers that put other data after it). So does
// an all-NUL slot when the fields before it fill the record exactly (writers
// that leave empty slots before the terminator).
//
// dBASE 7 tables (version byte 0x04, or 0x8C with a memo file) have a longer
// header and descriptors:
//
//   OFFSET SIZE  DESCRIPTION (file)
//      0   32    the file header, as above
//     32   32    the language driver's name, NUL-padded (DB866RU0, DBWINUS0, ...)
//     64    4    reserved
//     68   48    per field a descriptor, then the terminator 0x0D
//
//   OFFSET SIZE  DESCRIPTION (dBASE 7 descriptor)
//      0   32    field name, NUL-padded
//     32    1    type letter
//     33    1    length
//     34    1    decimals
//     40    4    the next autoincrement value
//
// The engine reads such a descriptor as the 32-byte one with the same name
// (its first 11 bytes there; the whole name beside it), type, length and
// decimals, so everything after the descriptors is read alike.
#pragma once

#include <cstdint>

constexpr int DBF_DESCRIPTOR_SIZE = 32;
constexpr int DBF7_PREFACE_SIZE = 36;      // the language driver's name and the reserved bytes
constexpr int DBF7_DESCRIPTOR_SIZE = 48;
constexpr int DBF7_NAME_SIZE = 32;
constexpr int DBF_NAME_MAX = 32;           // the longest field name of any table, in bytes
constexpr unsigned char DBF_TERMINATOR = 0x0D;

// One descriptor as the format's rules read it (Dbf_descriptor_read).
struct Dbf_descriptor {
    char name[DBF_NAME_MAX + 1];  // up to its first NUL (at most 11 bytes, 32 in dBASE 7), not trimmed
    char type;         // byte 11 as stored
    int32_t length;
    int32_t decimals;  // 0 for a character field
    unsigned char flags;  // byte 18
};

constexpr unsigned char DBF_SYSTEM_FIELD_FLAG = 0x01;

// 1 for the version byte of a dBASE 7 table (0x04, 0x8C).
int Dbf_is_level7(unsigned char version);

// Writes the dBASE 7 descriptor at `raw` (48 bytes) as the 32-byte one at
// `classic` (bytes 0-10 the name's first 11 bytes, 11 the type, 16 the
// length, 17 the decimals, the rest 0) and its whole name, NUL-terminated,
// into `name` (DBF7_NAME_SIZE + 1 bytes).
void Dbf_descriptor7_convert(const unsigned char *raw, unsigned char *classic, char *name);

// 1 when the slot at `raw` is the terminator rather than a descriptor.
int Dbf_is_terminator(const unsigned char *raw);

// 1 for a system field: type 0 with the system flag in byte 18. Other
// writers leave junk in byte 18, so the flag alone does not make one.
int Dbf_is_system_field(char type, unsigned char flags);

// Reads the descriptor at `raw` (32 bytes). A character field (type letter C
// in either case) takes its length from bytes 16-17 as one 16-bit value, or
// from byte 16 alone when `short_char` is 1; its decimals are 0. Any other
// type takes byte 16 as its length and byte 17 as its decimals.
void Dbf_descriptor_read(const unsigned char *raw, int short_char, Dbf_descriptor *out);

// How the character lengths of the `count` descriptors at `raw` (one after
// another) are read for a record of `record_length` bytes: 1 (byte 16 alone)
// only when the 16-bit lengths make the fields overrun the record and byte 16
// alone makes them fill it exactly; else 0 (the 16-bit value).
int Dbf_short_char_lengths(const unsigned char *raw, int count, int32_t record_length);

// How many of the `slots` descriptors at `raw` (read up to the terminator)
// are fields: those before the first all-NUL slot when they fill a record of
// `record_length` bytes exactly (read as Dbf_short_char_lengths reads them),
// else all `slots`, so that any other empty slot is a nameless field the
// load refuses.
int Dbf_field_slots(const unsigned char *raw, int slots, int32_t record_length);
