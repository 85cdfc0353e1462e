// Harness: a DBF file described, opened and walked both ways, every field read and every insert built,
// then indexed on its first field and walked in key order.
#include <unistd.h>

#include <optional>
#include <string>

#include "app/load/code_page_text.h"
#include "app/load/insert_statement.h"
#include "app/load/prepare.h"
#include "dbf/dbf.h"
#include "fuzz/harness.h"
#include "ntx/ntx.h"

namespace {

const char kTable[] = "FUZZ";

// Reads every field by number and by name, and builds the record's insert by
// the window's rules and by the exact ones with the text read as UTF-8 (whose
// broken sequences are the hardest text for iconv).
void read_record(app::InsertStatement &insert, app::InsertStatement &exact) {
    const int count = Cur_db->field_count;
    for (int i = 1; i <= count; ++i) Getfld(nullptr, i);
    for (int i = 0; i < count; ++i) {
        // Getfld by name finds the first field of that name, which is not always this one.
        if (Cur_db->fields[i].name[0] != '\0') Getfld(Cur_db->fields[i].name, 0);
    }
    insert.build(*Cur_db);
    exact.build(*Cur_db);
}

// Both ways through the open table, in whatever order it is in.
void walk_open_table() {
    static app::CodePageText utf8("utf-8");
    app::InsertStatement insert(kTable, *Cur_db);
    app::InsertStatement exact(kTable, *Cur_db, app::FieldTypes::CharacterNumericDate, {&utf8, true});
    const int32_t count = Dbfcount();
    int32_t steps = 0;
    for (Ntxtop(); !Dbfeof() && steps <= count; Ntxskip(1), ++steps) read_record(insert, exact);
    if (steps > count) fuzz::fail("the forward walk did not end");
    Dbfgoto(count);
    steps = 0;
    for (; !Dbfbof() && steps <= count; Ntxskip(-1), ++steps) read_record(insert, exact);
    if (steps > count + 1) fuzz::fail("the backward walk did not end");
}

void walk(int capacity) {
    Dbfuse(kTable, nullptr, nullptr, capacity);
    walk_open_table();
    Dbfshowdeleted(1);
    walk_open_table();
    Dbf_close(nullptr);
}

// The first field with a name, as an index key: the sort and the build over damaged records.
void walk_indexed() {
    Dbfuse(kTable, nullptr, nullptr, 0);
    std::string key;
    for (int i = 0; i < Cur_db->field_count && key.empty(); ++i) key = Cur_db->fields[i].name;
    if (key.empty()) key = "RECNO";
    Ntxuse("FZ", key.c_str());
    walk_open_table();
    Dbf_close(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start("dbf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    fuzz::write_file("FUZZ.dbf", data, size);
    bool normal = fuzz::run_guarded([] {
        std::optional<std::string> description = app::Dbfstruct("FUZZ.dbf");
        app::Ora_creat_statement(kTable, description);
    });
    fuzz::finish_input(normal);
    for (int capacity : {0, 1}) {
        normal = fuzz::run_guarded([capacity] { walk(capacity); });
        fuzz::finish_input(normal);
    }
    normal = fuzz::run_guarded(walk_indexed);
    fuzz::finish_input(normal);
    unlink("FZ.ntx");
    unlink("tmp.srt");
    return 0;
}
