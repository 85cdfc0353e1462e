// Database connection and query components: the connection string picks SQLite or ODBC.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialect.h"

namespace ado {

class Backend;

// Held for the load of one table; dropping it lets another program load that table.
class TableLoadLock {
public:
    virtual ~TableLoadLock() = default;
};

// Every failure of a connection or a statement; the text is the database's
// message in UTF-8 and never holds a password or the connection string.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the statements handed to a connection are encoded: cp1251, as the
// loader builds them, or UTF-8, for a load that reads its table's text in
// another code page. The connection string is cp1251 either way.
enum class StatementText { Cp1251, Utf8 };

// A connection-string value written so that it reads back as itself: quoted
// when it holds ";", "=" or quotes, or starts or ends with a blank.
std::string QuoteConnectionValue(const std::string &value);

class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection &) = delete;
    TADOConnection &operator=(const TADOConnection &) = delete;

    // "key=value;" pairs in cp1251, like the statements; Provider must be
    // MSDAORA.1, Data Source picks the database: empty for the SQLite file
    // veskar.db in the current directory, a name ending in .db, .sqlite or
    // .sqlite3 or holding a "/" for that SQLite file, anything else for an
    // ODBC data source with User ID and Password.
    std::string ConnectionString;

    // Opens the database the connection string names; EDatabaseError on failure.
    void Open();
    bool Connected() const;
    // Commits what is pending and closes the database.
    void Close();
    // Commits what is pending; EDatabaseError when that fails.
    void Commit();
    // The table `staging` takes the place of `target`; an existing `target`
    // is dropped, by way of the name `retired` (empty: there is none). One
    // step where the database can (MariaDB and MySQL: RENAME TABLE; SQLite:
    // one transaction), else ALTER TABLE ... RENAME TO.
    void SwapInTable(const std::string &staging, const std::string &target, const std::string &retired);

    Backend &backend();  // EDatabaseError when not connected
    // The dialect of the open database; EDatabaseError when not connected.
    const Dialect &dialect();

    // The encoding of the statements from now on, this connection's or the
    // next one's; cp1251 until set.
    void SetStatementText(StatementText text);

    // Takes the table `name` for a load until the returned lock is dropped, so
    // that two programs never load one table at the same time; EDatabaseError
    // "table NAME is being loaded by another program" when one already does.
    // Null where the database offers no such lock.
    std::unique_ptr<TableLoadLock> LockTableForLoad(const std::string &name);

private:
    std::unique_ptr<Backend> backend_;
    StatementText statement_text_ = StatementText::Cp1251;
};

// The statement text of a query: lines joined by line feeds.
class TStrings {
public:
    // Cleared lines keep their storage, so a statement per record allocates nothing.
    void Clear() { count_ = 0; }
    void Add(const std::string &line);
    std::string Text() const;
    std::size_t Count() const { return count_; }
    const std::string &operator[](std::size_t index) const;

private:
    std::vector<std::string> lines_;
    std::size_t count_ = 0;
};

class TADOQuery {
public:
    explicit TADOQuery(TADOConnection &connection) : connection_(connection) {}

    TStrings SQL;  // cp1251 text, as the loader builds it, unless the connection is told otherwise

    TADOConnection &Connection() const { return connection_; }

    void Close();
    // Runs the query; Eof() then tells whether it returned no row.
    void Open();
    bool Eof() const { return eof_; }
    // Runs the query and gives the names of its result's columns (UTF-8), in order.
    std::vector<std::string> FieldNames();
    // Runs a statement that returns no rows.
    void ExecSQL();
    // The dialect of the query's connection; EDatabaseError when not connected.
    const Dialect &dialect() { return connection_.dialect(); }
    // Runs the query; the first column of its first row as text (UTF-8),
    // nothing when it returned no row or a NULL there.
    std::optional<std::string> FirstValue();
    // The connection the query runs on.
    TADOConnection &Connection() { return connection_; }

private:
    // The statement's lines as one text; a single line is used as it stands.
    std::string_view text();

    TADOConnection &connection_;
    bool eof_ = true;
    std::string joined_;
};

}  // namespace ado
