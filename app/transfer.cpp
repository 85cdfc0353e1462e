// The record transfer.
#include "app/transfer.h"

#include <cstdint>
#include <cstring>

#include "app/insert_statement.h"
#include "app/prepare.h"
#include "dbf/dbf.h"
#include "platform/winuser.h"

namespace app {

namespace {

// The first field whose value the load may refuse only while reading it, or none.
const Field *first_checked_field(const DB &table) {
    for (int i = 0; i < table.field_count; ++i) {
        const char type = table.fields[i].type;
        if (type != '\0' && std::strchr("LMTI", type) != nullptr) return &table.fields[i];
    }
    return nullptr;
}

const Field *first_memo_field(const DB &table) {
    for (int i = 0; i < table.field_count; ++i) {
        if (table.fields[i].type == 'M') return &table.fields[i];
    }
    return nullptr;
}

}  // namespace

void Check_values(const std::string &name, FieldTypes types) {
    if (types != FieldTypes::All) return;
    Dbfuse(name.c_str(), nullptr, nullptr, 0);
    if (first_checked_field(*Cur_db) != nullptr) {
        if (const Field *memo = first_memo_field(*Cur_db)) {
            Memouse(std::string(memo->name, strnlen(memo->name, sizeof memo->name)).c_str());
        }
        InsertStatement statement(name, *Cur_db, types);
        for (; !Dbfeof(); Ntxskip(1)) statement.build(*Cur_db);
    }
    Dbf_close(nullptr);
}

void Transfer(const std::string &name, ado::TADOQuery &query, OperatorSide &side, FieldTypes types) {
    Dbfuse(name.c_str(), nullptr, nullptr, 0);
    const std::int64_t count = Dbfcount();

    side.show_progress(0);
    std::int64_t sent = 0;
    InsertStatement statement(name, *Cur_db, types);
    while (!Dbfeof()) {
        const int position = count > 0 ? static_cast<int>(sent * 100 / count) : 0;
        side.move_progress(position, sent, count);
        Run_statement(query, statement.build(*Cur_db));
        ++sent;
        Ntxskip(1);
    }

    MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
    Dbf_close(nullptr);
    side.hide_progress();
}

}  // namespace app
