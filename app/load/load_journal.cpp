// The journal of whole loads: its table created when missing, a file looked up, a load entered.
#include "app/load/load_journal.h"

#include <algorithm>

#include "app/load/journal_text.h"
#include "app/load/prepare.h"
#include "platform/dialect.h"

namespace app {

namespace {

// The journal's columns in the server's own types (NUMERIC on PostgreSQL).
std::string create_journal(const ado::Dialect &dialect) {
    const std::string text = dialect.character_type("255"), count = dialect.number_type("19");
    return std::string("CREATE TABLE VESKAR_LOADS (FILE_NAME") + text + ",FILE_SIZE" + count + ",SHA256" +
           dialect.character_type("64") + ",TARGET_TABLE" + dialect.character_type("128") + ",ROWS_LOADED" + count +
           ",FINISHED_AT" + dialect.character_type("20") + ",LOADED_BY" + text + ")";
}

constexpr const char *kLoadedBy = "LOADED_BY";

}  // namespace

// Two loaders may both find it missing: the one whose create fails finds the other's.
void TableJournal::create_when_missing() {
    if (Ora_exist(kJournalTable, query_) == 1) {
        add_loaded_by_when_missing();
        return;
    }
    try {
        Run_statement(query_, create_journal(query_.dialect()));
    } catch (const ado::EDatabaseError &) {
        if (Ora_exist(kJournalTable, query_) != 1) throw;
    }
}

// A journal made before it named the loading machine gains the column; two loaders may both add it.
void TableJournal::add_loaded_by_when_missing() {
    const auto has_column = [this] {
        query_.Close();
        query_.SQL.Clear();
        query_.SQL.Add(std::string("SELECT * FROM ") + kJournalTable + " WHERE 1=0");
        const std::vector<std::string> names = query_.FieldNames();
        query_.Close();
        return std::any_of(names.begin(), names.end(),
                           [](const std::string &name) { return upper_ascii(name) == kLoadedBy; });
    };
    if (has_column()) return;
    try {
        Run_statement(query_, std::string("ALTER TABLE ") + kJournalTable + " ADD " + kLoadedBy +
                                  query_.dialect().character_type("255"));
    } catch (const ado::EDatabaseError &) {
        if (!has_column()) throw;
    }
}

bool TableJournal::loaded(const std::string &table) {
    create_when_missing();
    query_.Close();
    query_.SQL.Clear();
    query_.SQL.Add(std::string("SELECT COALESCE(") + kLoadedBy + ",'') FROM " + kJournalTable +
                   " WHERE FILE_NAME=" + sql_literal(file_name_) + " AND FILE_SIZE=" + std::to_string(size_) +
                   " AND SHA256=" + sql_literal(sha256_) + " AND TARGET_TABLE=" + sql_literal(upper_ascii(table)) +
                   " ORDER BY FINISHED_AT");
    const std::optional<std::string> by = query_.FirstValue();
    query_.Close();
    if (!by) return false;
    loaded_by_ = *by;
    return true;
}

void TableJournal::record(const std::string &table, std::int64_t rows, const std::string &with) {
    ado::TRow row;
    row.AddText(file_name_);
    row.AddNumber(std::to_string(size_));
    row.AddText(sha256_);
    row.AddText(upper_ascii(table));
    row.AddNumber(std::to_string(rows));
    const std::string finished = utc_now();
    row.AddText(finished);
    row.AddText(this_machine() + " at " + finished);
    Run_statement(query_, ado::LiteralInsert(std::string("INSERT INTO ") + kJournalTable +
                                                 "(FILE_NAME,FILE_SIZE,SHA256,TARGET_TABLE,ROWS_LOADED,FINISHED_AT,"
                                                 "LOADED_BY)"
                                                 " VALUES (",
                                             row));
    if (!with.empty()) Run_statement(query_, with);
    // A query commits what is pending first: the rows and their entry are
    // durable before the table's lock is released, and the entry is seen.
    if (!loaded(table)) throw ado::EDatabaseError(std::string("the entry of the load is missing from ") + kJournalTable);
}

}  // namespace app
