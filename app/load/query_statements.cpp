// The load's statements on the query component.
#include "app/load/query_statements.h"

#include "app/load/prepare.h"
#include "boxes/winuser.h"

namespace app {

bool QueryStatements::table_exists(const std::string &table) { return Ora_exist(table, query_) == 1; }

std::optional<std::vector<std::string>> QueryStatements::table_columns(const std::string &table) {
    query_.Close();
    query_.SQL.Clear();
    query_.SQL.Add("SELECT * FROM " + query_.dialect().name(table) + " WHERE 1=0");
    std::vector<std::string> names = query_.FieldNames();
    query_.Close();
    return names;
}

bool QueryStatements::confirm_replace() {
    return MessageBox("         Уже есть такая таблица\r                 Перекрывать ???", "VESKAR",
                      MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void QueryStatements::run(const std::string &statement) { Run_statement(query_, statement); }

std::unique_ptr<ado::TRowInserter> QueryStatements::open_inserter(const std::string &prefix) {
    return query_.Connection().OpenInserter(prefix, batch_);
}

void QueryStatements::commit() { query_.Connection().Commit(); }

void QueryStatements::swap_in(const std::string &staging, const std::string &target, const std::string &retired) {
    query_.Connection().SwapInTable(staging, target, retired);
}

}  // namespace app
