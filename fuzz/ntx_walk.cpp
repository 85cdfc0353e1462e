// Harness: an index file opened beside a small valid table, walked both ways, sought and positioned.
#include <cstring>
#include <string>
#include <unistd.h>

#include "dbf/dbf.h"
#include "fuzz/harness.h"
#include "fuzz/tables.h"
#include "ntx/ntx.h"

namespace {

// The key function of "#" items: a text made from the name it is given.
int name_as_key(const char *name, Hstr *text) {
    STRCPY(text, name);
    return static_cast<int>(std::strlen(name) % 12);
}

std::string Table;
std::string Stamp_bytes;
std::string Expression;
int64_t Step_limit = 0;

const char *const kSought[] = {"", "A", "ALPHA", "beta", "zeta      ", "~", " ", "Gam"};

void walk_both_ways() {
    int64_t steps = 0;
    for (Ntxtop(); !Dbfeof(); Ntxskip(1)) {
        Getfld(nullptr, 1);
        if (++steps > Step_limit) fuzz::fail("the forward walk through the index did not end");
    }
    steps = 0;
    for (Ntxskip(-1); !Dbfbof(); Ntxskip(-1)) {
        Getfld(nullptr, 1);
        if (++steps > Step_limit) fuzz::fail("the backward walk through the index did not end");
    }
}

void open_and_walk() {
    Dbfuse("T", nullptr, nullptr, 0);
    Ntxsetkeyfn(name_as_key);
    Ntxuse("FUZZ", Expression.c_str());
    walk_both_ways();
    for (const char *text : kSought) {
        Ntxfind(text, 1);
        Ntxskip(1);
        Ntxfind(text, 0);
        Ntxgorec(text, 3);
        Ntxskip(-2);
    }
    for (int32_t recno : {1, 7, 40, 0, 41}) Dbfgoto(recno);
    Dbfsetscope("A", nullptr);
    walk_both_ways();
    Dbfsetscope("ALPHA", "beta");
    walk_both_ways();
    Dbfclearscope();
    Ntxkey();
    ntxclose("FUZZ");
    Dbf_close(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start("ntx");
    Table = fuzz::index_table();
    Stamp_bytes = fuzz::index_table_stamp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    std::string index(reinterpret_cast<const char *>(data), size);
    // The table's stamp and the file's own key expression, so that the file is
    // read as it is instead of being rebuilt as stale.
    if (index.size() >= NTX_STAMP_AT + 6) index.replace(NTX_STAMP_AT, 6, Stamp_bytes);
    Expression = "NAME";
    if (index.size() >= 22 + 257) {
        const char *stored = index.data() + 22;
        if (std::memchr(stored, '\0', 257) != nullptr && stored[0] != '\0') Expression = stored;
    }
    Step_limit = static_cast<int64_t>(size) / 8 + 200;
    fuzz::write_file("T.dbf", Table.data(), Table.size());
    fuzz::write_file("FUZZ.ntx", index.data(), index.size());
    const bool normal = fuzz::run_guarded(open_and_walk);
    fuzz::finish_input(normal);
    unlink("tmp.srt");
    return 0;
}
