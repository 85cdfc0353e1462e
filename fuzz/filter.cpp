// Harness: record filter conditions installed on a small table and walked both ways.
//
// Input: the item separator, then the filter items up to a NUL byte; the bytes
// after it are record 1 of the table (deletion flag first, NUL-padded).
#include <cstring>
#include <string>

#include "dbf/dbf.h"
#include "fuzz/harness.h"
#include "fuzz/tables.h"

namespace {

std::string Items;
char Separator = ';';

// The record test of a leading "*": its answer depends on the name it is given.
int named_test(const char *name) { return name != nullptr && std::strlen(name) % 2 == 0; }

void filter_and_walk() {
    Dbfuse("F", nullptr, nullptr, 0);
    Dbfsettest(named_test);
    Dbfsetfilter(Items.c_str(), Separator);
    for (int round = 0; round < 2; ++round) {
        int steps = 0;
        for (Ntxtop(); !Dbfeof(); Ntxskip(1))
            if (++steps > 4) fuzz::fail("the filtered walk did not end");
        for (Dbfgoto(4); !Dbfbof(); Ntxskip(-1))
            if (++steps > 10) fuzz::fail("the filtered backward walk did not end");
        Dbfshowdeleted(1);
    }
    Dbf_close(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start("filter");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const char *text = reinterpret_cast<const char *>(data);
    Separator = text[0];
    const char *end = static_cast<const char *>(std::memchr(text + 1, '\0', size - 1));
    const std::size_t items_length = end != nullptr ? static_cast<std::size_t>(end - text - 1) : size - 1;
    Items.assign(text + 1, items_length);
    std::string record;
    if (end != nullptr) record.assign(end + 1, static_cast<std::size_t>(text + size - end - 1));
    const std::string table = fuzz::filter_table(record);
    fuzz::write_file("F.dbf", table.data(), table.size());
    const bool normal = fuzz::run_guarded(filter_and_walk);
    fuzz::finish_input(normal);
    return 0;
}
