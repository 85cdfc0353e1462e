// Database connection and query components: the connection string picks SQLite or ODBC.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialect.h"

namespace ado {

class Backend;
class TRowInserter;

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

// Whether the data source (Data Source of the connection string) names an
// SQLite database: empty (veskar.db), a name ending in .db, .sqlite or
// .sqlite3, or one holding a "/".
bool NamesSqliteDatabase(std::string_view data_source);

// Another program's load holds the table (TADOConnection::LockTableForLoad).
class ETableLocked : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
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
    // "table NAME is being loaded by another program" (ETableLocked) when one already does.
    // Null where the database offers no such lock.
    std::unique_ptr<TableLoadLock> LockTableForLoad(const std::string &name);

    // What this open connection commits stays out of the process's count of
    // committed statements, which a stop reports as the rows loaded: for a
    // connection that sends no rows of a load (a claim's). ODBC only; SQLite
    // connections always count.
    void LeaveOutOfCommittedCount();

    // Rows for one table through one prepared insert: `prefix` is the literal
    // statement's text up to its values, "INSERT INTO name(col,...) VALUES ("
    // (in the statement text, as are the rows' texts). `batch` rows at a time
    // where the database takes parameter arrays (ODBC; 0 there: null, the
    // literal statements are sent instead); SQLite binds every row as it
    // comes whatever `batch` says.
    std::unique_ptr<TRowInserter> OpenInserter(const std::string &prefix, int batch);

private:
    std::unique_ptr<Backend> backend_;
    StatementText statement_text_ = StatementText::Cp1251;
};

// The values of one row to insert, each as its literal in an insert statement
// would give it: NULL, a plain number (its text), or a quoted text (in the
// statements' encoding, its quotes not doubled).
class TRow {
public:
    // Literal: a value already written as the dialect's literal (bytes as
    // hex digits), which no parameter array binds.
    enum class Kind : unsigned char { Null, Number, Text, Literal };

    void Clear() {
        bytes_.clear();
        values_.clear();
    }
    void AddNull() { values_.push_back({Kind::Null, 0, 0}); }
    void AddNumber(std::string_view text) { add(Kind::Number, text); }
    void AddLiteral(std::string_view literal) { add(Kind::Literal, literal); }
    // The stored copy, to be converted in place (keeping its length): it ends
    // with a NUL until the next Add.
    char *AddText(std::string_view text) { return add(Kind::Text, text); }

    std::size_t Count() const { return values_.size(); }
    // The bytes of every value's text together.
    std::size_t ByteCount() const { return bytes_.size(); }
    Kind KindOf(std::size_t index) const { return values_[index].kind; }
    std::string_view TextOf(std::size_t index) const {
        return std::string_view(bytes_.data() + values_[index].begin, values_[index].size);
    }
    // Appends the values as literals separated by ",": NULL, the number or
    // the literal as it stands, or "'", the text with every "'" doubled, "'".
    void AppendLiterals(std::string &statement) const;

private:
    struct Value {
        Kind kind;
        std::size_t begin, size;
    };
    // Inline: a load adds every value of every row.
    char *add(Kind kind, std::string_view text) {
        const std::size_t begin = bytes_.size();
        bytes_.append(text);
        values_.push_back({kind, begin, text.size()});
        return bytes_.data() + begin;
    }

    std::string bytes_;
    std::vector<Value> values_;
};

// A row given to an inserter was refused: its number among the rows given
// to that inserter, 0 the first; the database's own text is the message.
class ERowRefused : public EDatabaseError {
public:
    ERowRefused(const EDatabaseError &error, std::int64_t row) : EDatabaseError(error), row_(row) {}
    std::int64_t row() const { return row_; }

private:
    std::int64_t row_;
};

// Inserts rows into one table through one prepared statement, each row's
// values bound as the literal statement's would be taken, so the table
// stores exactly what the literal statements store. Commits are grouped as
// for statements.
class TRowInserter {
public:
    virtual ~TRowInserter() = default;
    // Takes one row: sends it, or holds it until the batch is full and then
    // sends every row held. A refused row leaves by ERowRefused, the rows
    // before it kept and committed, none after it; the inserter then holds
    // nothing. The message is the one its literal statement gets.
    virtual void Add(const TRow &row) = 0;
    // Rows taken and not sent yet.
    virtual std::size_t Held() const = 0;
    // Sends the rows held; refusals as for Add.
    virtual void Flush() = 0;
};

// The literal statement of a row: prefix, the row's literals, ")".
std::string LiteralInsert(std::string_view prefix, const TRow &row);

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
