// The connection and query components: connection string, choice of database, statements.
#include "platform/ado.h"

#include <string_view>

#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"
#include "platform/ado_connstr.h"
#include "toolkit/ascii.h"

namespace ado {
namespace {

constexpr std::string_view kProvider = "MSDAORA.1";
constexpr const char *kEmbeddedDefault = "veskar.db";

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The Data Source names an SQLite file as an Oracle net alias names a server.
bool names_sqlite_file(std::string_view source) {
    return ends_with(source, ".db") || ends_with(source, ".sqlite") ||
           ends_with(source, ".sqlite3") || source.find('/') != std::string_view::npos;
}

std::unique_ptr<Backend> open_database(const std::vector<connstr::Entry> &entries) {
    std::string source = codepage::cp1251_to_utf8(connstr::find(entries, "Data Source").value_or(""));
    if (source.empty()) return open_sqlite(kEmbeddedDefault);
    if (names_sqlite_file(source)) return open_sqlite(source);

    const std::string user = codepage::cp1251_to_utf8(connstr::find(entries, "User ID").value_or(""));
    const std::string password = codepage::cp1251_to_utf8(connstr::find(entries, "Password").value_or(""));
    return open_odbc(source, user, password);
}

}  // namespace

bool NamesSqliteDatabase(std::string_view data_source) {
    return data_source.empty() || names_sqlite_file(data_source);
}

std::string QuoteConnectionValue(const std::string &value) { return connstr::quote(value); }

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection() = default;

void TADOConnection::Open() {
    if (backend_) throw EDatabaseError("The connection is already open");
    std::vector<connstr::Entry> entries = connstr::parse(ConnectionString);
    std::optional<std::string> provider = connstr::find(entries, "Provider");
    if (!provider || !ascii_same(*provider, kProvider)) {
        throw EDatabaseError("The connection string must name the provider MSDAORA.1");
    }
    backend_ = open_database(entries);
    backend_->set_statement_text(statement_text_);
}

void TADOConnection::SetStatementText(StatementText text) {
    statement_text_ = text;
    if (backend_) backend_->set_statement_text(text);
}

bool TADOConnection::Connected() const { return backend_ != nullptr; }

void TADOConnection::Close() {
    if (!backend_) return;
    std::unique_ptr<Backend> closing = std::move(backend_);
    closing->commit_pending();
}

void TADOConnection::Commit() { backend().commit_pending(); }

void TADOConnection::SwapInTable(const std::string &staging, const std::string &target, const std::string &retired) {
    backend().swap_in(staging, target, retired);
}

void Backend::swap_in(const std::string &staging, const std::string &target, const std::string &retired) {
    if (retired.empty()) {
        execute("ALTER TABLE " + staging + " RENAME TO " + target);
        return;
    }
    execute("ALTER TABLE " + target + " RENAME TO " + retired);
    try {
        execute("ALTER TABLE " + staging + " RENAME TO " + target);
    } catch (const EDatabaseError &) {
        try {
            execute("ALTER TABLE " + retired + " RENAME TO " + target);
        } catch (const EDatabaseError &) {
            // The next load of the table puts it back (the retired name is known).
        }
        throw;
    }
    execute("DROP TABLE " + retired);
}

Backend &TADOConnection::backend() {
    if (!backend_) throw EDatabaseError("The connection is not open");
    return *backend_;
}

const Dialect &TADOConnection::dialect() { return backend().dialect(); }

void TADOConnection::LeaveOutOfCommittedCount() { backend().leave_out_of_committed_count(); }

std::unique_ptr<TableLoadLock> TADOConnection::LockTableForLoad(const std::string &name) {
    return backend().lock_table_for_load(name);
}

std::unique_ptr<TRowInserter> TADOConnection::OpenInserter(const std::string &prefix, int batch) {
    return backend().open_inserter(prefix, batch);
}

void TStrings::Add(const std::string &line) {
    if (count_ < lines_.size()) {
        lines_[count_] = line;
    } else {
        lines_.push_back(line);
    }
    ++count_;
}

std::string TStrings::Text() const {
    std::string text;
    for (std::size_t i = 0; i < count_; ++i) {
        if (i > 0) text += '\n';
        text += lines_[i];
    }
    return text;
}

const std::string &TStrings::operator[](std::size_t index) const {
    if (index >= count_) throw std::out_of_range("TStrings: no line " + std::to_string(index));
    return lines_[index];
}

std::string_view TADOQuery::text() {
    if (SQL.Count() == 1) return SQL[0];
    joined_ = SQL.Text();
    return joined_;
}

void TADOQuery::Close() { eof_ = true; }

void TADOQuery::Open() {
    eof_ = true;
    Backend &backend = connection_.backend();
    eof_ = !backend.query_has_row(text());
}

std::vector<std::string> TADOQuery::FieldNames() {
    eof_ = true;
    return connection_.backend().query_columns(text());
}

std::optional<std::string> TADOQuery::FirstValue() {
    eof_ = true;
    return connection_.backend().query_value(text());
}

void TADOQuery::ExecSQL() {
    Backend &backend = connection_.backend();
    backend.execute(text());
}

}  // namespace ado
