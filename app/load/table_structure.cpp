// Reading a table file's structure through the library's trying face.
#include "app/load/table_structure.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "toolkit/text.h"

namespace app {

TableStructure::TableStructure(const std::string &name) {
    Dbf_refusal refused;
    take(Dbftrystruct(name.c_str(), &read_, &refused), refused);
}

TableStructure::TableStructure(const File &file) {
    Dbf_refusal refused;
    take(Dbf_try_structure(file.path.c_str(), &read_, &refused), refused);
}

namespace {

constexpr unsigned char kFlagShip = 0xFB;

// The version bytes of the table writers known here: dBASE II to 7, FoxBase,
// FoxPro and Visual FoxPro, FlagShip and other writers.
bool is_table_version(unsigned char version) {
    static const unsigned char known[] = {0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32, 0x43, 0x63, 0x7B,
                                          0x83, 0x87, 0x8B, 0x8C, 0x8E, 0xB3, 0xCB, 0xE5, 0xF5, kFlagShip};
    return std::find(std::begin(known), std::end(known), version) != std::end(known);
}

// Whether what was read of a refused file can begin a table's header at
// all: a writer's version byte, and a month and day (or zeros) after it. A
// file cut inside its header is a damaged table; one of a few bytes is none.
bool begins_as_table(const Dbf_structure &read) {
    constexpr int kDateEnd = 4;
    if (read.size < kDateEnd) return false;
    const Dbf_header &header = read.header;
    return is_table_version(header.version) && header.month <= 12 && header.day <= 31;
}

}  // namespace

void TableStructure::take(int result, const Dbf_refusal &refused) {
    if (result == 0) return;
    refusal_ = Refusal{RefusalKind::Table, refused.text, refused.code};
    if (!reached(DBF_OPENED)) return;
    if (!begins_as_table(read_)) {
        refusal_->kind = RefusalKind::NotATable;
    } else if (read_.header.version == kFlagShip) {
        refusal_->kind = RefusalKind::FlagShip;
    }
}

std::string TableStructure::field_name(int i) const {
    char name[sizeof read_.fields[i].name];
    std::memcpy(name, read_.fields[i].name, sizeof name);
    ALLTRIM(name);
    return name;
}

}  // namespace app
