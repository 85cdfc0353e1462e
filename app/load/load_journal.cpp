// The journal of whole loads: its table created when missing, a file looked up, a load entered.
#include "app/load/load_journal.h"

#include <ctime>

#include "app/load/prepare.h"
#include "platform/dialect.h"

namespace app {

namespace {

// The journal's columns in the server's own types (NUMERIC on PostgreSQL).
std::string create_journal(const ado::Dialect &dialect) {
    const std::string text = dialect.character_type("255"), count = dialect.number_type("19");
    return std::string("CREATE TABLE VESKAR_LOADS (FILE_NAME") + text + ",FILE_SIZE" + count + ",SHA256" +
           dialect.character_type("64") + ",TARGET_TABLE" + dialect.character_type("128") + ",ROWS_LOADED" + count +
           ",FINISHED_AT" + dialect.character_type("20") + ")";
}

// A quoted literal: the text with every "'" doubled, between quotes.
std::string literal(const std::string &text) {
    ado::TRow row;
    row.AddText(text);
    std::string quoted;
    row.AppendLiterals(quoted);
    return quoted;
}

std::string upper_ascii(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

// Two loaders may both find it missing: the one whose create fails finds the other's.
void TableJournal::create_when_missing() {
    if (Ora_exist(kJournalTable, query_) == 1) return;
    try {
        Run_statement(query_, create_journal(query_.dialect()));
    } catch (const ado::EDatabaseError &) {
        if (Ora_exist(kJournalTable, query_) != 1) throw;
    }
}

bool TableJournal::loaded(const std::string &table) {
    create_when_missing();
    query_.Close();
    query_.SQL.Clear();
    query_.SQL.Add(std::string("SELECT FILE_NAME FROM ") + kJournalTable + " WHERE FILE_NAME=" + literal(file_name_) +
                   " AND FILE_SIZE=" + std::to_string(size_) + " AND SHA256=" + literal(sha256_) +
                   " AND TARGET_TABLE=" + literal(upper_ascii(table)));
    query_.Open();
    const bool found = !query_.Eof();
    query_.Close();
    return found;
}

void TableJournal::record(const std::string &table, std::int64_t rows) {
    ado::TRow row;
    row.AddText(file_name_);
    row.AddNumber(std::to_string(size_));
    row.AddText(sha256_);
    row.AddText(upper_ascii(table));
    row.AddNumber(std::to_string(rows));
    row.AddText(utc_now());
    Run_statement(query_, ado::LiteralInsert(std::string("INSERT INTO ") + kJournalTable +
                                                 "(FILE_NAME,FILE_SIZE,SHA256,TARGET_TABLE,ROWS_LOADED,FINISHED_AT)"
                                                 " VALUES (",
                                             row));
    // A query commits what is pending first: the rows and their entry are
    // durable before the table's lock is released, and the entry is seen.
    if (!loaded(table)) throw ado::EDatabaseError(std::string("the entry of the load is missing from ") + kJournalTable);
}

}  // namespace app
