// The record transfer.
#include "app/transfer.h"

#include <cstdint>

#include "app/insert_statement.h"
#include "app/prepare.h"
#include "app/refused_record.h"
#include "dbf/dbf.h"
#include "platform/winuser.h"

namespace app {

void Transfer(const std::string &name, ado::TADOQuery &query, OperatorSide &side) {
    Dbfuse(name.c_str(), nullptr, nullptr, 0);
    const std::int64_t count = Dbfcount();

    side.show_progress(0);
    std::int64_t sent = 0;
    InsertStatement statement(name, *Cur_db);
    while (!Dbfeof()) {
        const int position = count > 0 ? static_cast<int>(sent * 100 / count) : 0;
        side.move_progress(position, sent, count);
        try {
            Run_statement(query, statement.build(*Cur_db));
        } catch (const ado::EDatabaseError &error) {
            throw ERecordRefused(error, Dbfrecno());
        }
        ++sent;
        Ntxskip(1);
    }

    MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
    Dbf_close(nullptr);
    side.hide_progress();
}

}  // namespace app
