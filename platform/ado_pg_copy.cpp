// PostgreSQL's COPY beside an ODBC connection: the session, and the inserter that sends its rows as COPY.
//
// NOTES. A row goes in the copy only where the column's own input reads its
// value as the literal statement's value is read: a text as the server reads
// a quoted literal into any column, a number into a numeric or floating
// column (the literal's NUMERIC, converted, is the same value; not a
// negative zero, which the literal loses), a whole number of digits into an
// integer column, and bytes written as the profile's literal into a binary
// column. Any other row goes as its literal statement over ODBC, after the
// rows before it. The texts are sent as UTF-8, converted as the ODBC path
// converts them (byte 0x98 of cp1251 as U+0098, a malformed UTF-8 sequence as
// U+FFFD).
//
// The rows go on in the window's COPY every `batch` rows or 32 KiB, as the
// server reads them, so it works while the next are made. When the server refuses the
// copy, the window is rolled back (the windows before it are committed) and
// its rows go again one by one as their literal statements over ODBC: the
// refused row gets the very error its statement gets and nothing after it
// is sent. A copy that cannot be had at all sends its rows that way too.
#include "platform/ado_pg_copy.h"

#include <libpq-fe.h>
#include <odbcinst.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "boxes/winuser.h"
#include "platform/ado_codepage.h"
#include "platform/ado_odbc_column_arrays.h"
#include "platform/ado_committed.h"
#include "platform/ado_grouped_commit.h"
#include "platform/ado_secret.h"

namespace ado {
namespace {

// A result freed with its scope.
class Result {
public:
    explicit Result(PGresult *result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    PGresult *get() const { return result_; }
    ExecStatusType status() const { return PQresultStatus(result_); }

private:
    PGresult *result_;
};

std::string trimmed_message(const char *message) {
    std::string text = message == nullptr ? "" : message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "no reason given" : text;
}

// An attribute of the data source as the driver manager reads it (user's odbc.ini, then the system's).
std::string dsn_attribute(const std::string &dsn, const char *key) {
    std::array<char, 1024> value{};
    SQLGetPrivateProfileString(dsn.c_str(), key, "", value.data(), static_cast<int>(value.size()), "odbc.ini");
    return value.data();
}

std::string first_attribute(const std::string &dsn, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (std::string value = dsn_attribute(dsn, key); !value.empty()) return value;
    return {};
}

// How a column's own input reads the values of the copy.
enum class ColumnClass : unsigned char { String, Numeric, Integer, Floating, Temporal, Boolean, Binary };

std::optional<ColumnClass> class_of_type(Oid type) {
    switch (type) {
    case 25:    // text
    case 1042:  // character
    case 1043:  // character varying
        return ColumnClass::String;
    case 1700:
        return ColumnClass::Numeric;
    case 20:  // bigint
    case 21:  // smallint
    case 23:  // integer
        return ColumnClass::Integer;
    case 700:  // real
    case 701:  // double precision
        return ColumnClass::Floating;
    case 1082:  // date
    case 1083:  // time
    case 1114:  // timestamp
    case 1184:  // timestamp with time zone, read in the ODBC session's time zone
        return ColumnClass::Temporal;
    case 16:
        return ColumnClass::Boolean;
    case 17:
        return ColumnClass::Binary;
    default:
        return std::nullopt;
    }
}

bool is_whole_number(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "-0", "-0.00", "-.0": the literal's NUMERIC keeps no sign, a floating column's own input would.
bool is_negative_zero(std::string_view text) {
    if (text.empty() || text.front() != '-') return false;
    for (char c : text.substr(1))
        if (c != '0' && c != '.') return false;
    return true;
}

bool is_hex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// From "INSERT INTO T(A,B) VALUES (": "COPY T(A,B) FROM STDIN".
std::optional<std::string> copy_statement(std::string_view prefix) {
    constexpr std::string_view kInsertInto = "INSERT INTO ";
    constexpr std::string_view kValues = " VALUES (";
    if (prefix.size() <= kInsertInto.size() + kValues.size() || prefix.substr(0, kInsertInto.size()) != kInsertInto ||
        prefix.substr(prefix.size() - kValues.size()) != kValues)
        return std::nullopt;
    std::string statement = "COPY ";
    statement.append(prefix.substr(kInsertInto.size(), prefix.size() - kInsertInto.size() - kValues.size()));
    statement.append(" FROM STDIN");
    return statement;
}

// Appends one of the bytes needs_escape names as COPY's text form writes it.
void append_escaped(std::string &out, char c) {
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    default: out += "\\r"; break;
    }
}

bool needs_escape(char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; }

// The rows of a window are one transaction, whose COPY the server reads while the next rows are made.
constexpr std::size_t kWindowBytes = 4 << 20;
// The rows made are sent on at least this often: the server reads the stream best in small steps.
constexpr std::size_t kSendBytes = 32 << 10;
constexpr auto kWindowAge = std::chrono::milliseconds(100);

class PgCopyInserter final : public TRowInserter {
public:
    PgCopyInserter(PgCopySession &session, OdbcBatchHost &host, std::string prefix, std::string statement,
                   std::vector<ColumnClass> columns, int batch, StatementText texts, std::string_view binary_open,
                   std::string_view binary_close)
        : session_(session), host_(host), prefix_(std::move(prefix)), statement_(std::move(statement)),
          columns_(std::move(columns)), texts_(texts), binary_open_(binary_open), binary_close_(binary_close),
          batch_(static_cast<std::size_t>(batch)) {
        // Rows held when a box is about to wait (the library's fatal one) are sent and committed first.
        hook_id_ = winuser::add_before_wait([this] { Flush(); });
    }
    // The rows sent are committed, as the rows an interrupted load sent are
    // kept; those gathered and not sent are dropped, and a refusal can only
    // drop them all here.
    ~PgCopyInserter() override {
        winuser::remove_before_wait(hook_id_);
        if (!open_) return;
        window_count_ -= gathered_;
        try {
            if (!end_window()) session_.command("ROLLBACK");
        } catch (const EDatabaseError &) {
            // Nothing can be raised here: the rows stay uncounted.
        }
    }
    PgCopyInserter(const PgCopyInserter &) = delete;
    PgCopyInserter &operator=(const PgCopyInserter &) = delete;

    void Add(const TRow &row) override {
        const std::int64_t number = given_++;
        if (!carried(row)) {
            Flush();
            send_literal(row, number);
            return;
        }
        if (window_count_ == 0) window_first_ = number;
        if (window_count_ == window_.size()) window_.emplace_back();
        window_[window_count_++] = row;
        append_line(row, data_);
        if (++gathered_ == batch_ || data_.size() >= kSendBytes) send_gathered();
    }

    // The rows the server has not yet taken for good.
    std::size_t Held() const override { return window_count_; }

    // Every row taken is committed, or the refused one named.
    void Flush() override {
        send_gathered();
        close_window();
    }

private:
    // The rows gathered go on in the window's COPY, which one as old or as
    // large as a window may be ends.
    void send_gathered() {
        if (gathered_ == 0) return;
        if (!open_) open_window();
        if (copying_ && PQputCopyData(session_.connection(), data_.data(), static_cast<int>(data_.size())) != 1)
            copying_ = false;  // the end of the window finds out why
        window_bytes_ += data_.size();
        data_.clear();
        gathered_ = 0;
        if (window_bytes_ >= kWindowBytes || std::chrono::steady_clock::now() - began_ >= kWindowAge) close_window();
    }

    void open_window() {
        if (literal_pending_) {
            // What the ODBC session sent since the last window is committed before the copy adds to it.
            literal_pending_ = false;
            try {
                host_.commit_rows();
            } catch (const EDatabaseError &error) {
                drop_window();
                throw ERowRefused(error, window_first_);
            }
        }
        open_ = true;
        began_ = std::chrono::steady_clock::now();
        window_bytes_ = 0;
        copying_ = false;
        if (const std::optional<std::string> failure = session_.command("BEGIN")) {
            session_.say_lost(*failure);
            return;  // the rows go as their literal statements
        }
        const Result started(PQexec(session_.connection(), statement_.c_str()));
        copying_ = started.status() == PGRES_COPY_IN;
    }

    // Commits the window; when the server refused any of its rows (or the
    // copy could not be had), its rows go again one by one as their literal
    // statements, so that the refused one gets its own error.
    void close_window() {
        if (!open_) return;
        bool committed = false;
        try {
            committed = end_window();
        } catch (...) {
            drop_window();
            throw;
        }
        if (committed) {
            drop_window();
            return;
        }
        session_.say_lost(session_.error_text());
        session_.command("ROLLBACK");
        const std::size_t count = window_count_;
        const std::int64_t first = window_first_;
        window_count_ = 0;
        for (std::size_t i = 0; i < count; ++i) send_literal(window_[i], first + static_cast<std::int64_t>(i));
    }

    // Ends the window's COPY and commits it: true when its rows are stored
    // and counted; false when the server refused the copy, which left the
    // transaction to roll back. A failed commit is raised: whether the
    // server kept the rows is not known, so they are not sent again.
    bool end_window() {
        open_ = false;
        pg_conn *connection = session_.connection();
        bool ok = copying_ && PQputCopyEnd(connection, nullptr) == 1;
        copying_ = false;
        for (PGresult *result; (result = PQgetResult(connection)) != nullptr;) {
            const Result finished(result);
            if (finished.status() != PGRES_COMMAND_OK) ok = false;
        }
        if (!ok) return false;
        std::optional<std::string> failure;
        {
            const CountedCommit counting;
            const Result result(PQexec(connection, "COMMIT"));
            if (result.status() == PGRES_COMMAND_OK && std::strcmp(PQcmdStatus(result.get()), "COMMIT") == 0) {
                count_committed(static_cast<std::int64_t>(window_count_));
            } else {
                failure = result.status() == PGRES_COMMAND_OK ? "the server rolled the transaction back"
                                                              : session_.error_text();
            }
        }
        if (failure)
            throw ERowRefused(EDatabaseError("PostgreSQL (COPY): Commit failed: " + *failure + "; " +
                                             GroupedCommit::kGroupLost),
                              window_first_);
        return true;
    }

    void drop_window() {
        window_count_ = 0;
        gathered_ = 0;
        data_.clear();
    }

    void send_literal(const TRow &row, std::int64_t number) {
        try {
            host_.execute_statement(LiteralInsert(prefix_, row));
        } catch (const EDatabaseError &error) {
            throw ERowRefused(error, number);
        }
        literal_pending_ = true;
    }

    // Whether every value of the row goes in the copy as its literal would be stored.
    bool carried(const TRow &row) const {
        if (row.Count() != columns_.size()) return false;
        for (std::size_t i = 0; i < row.Count(); ++i) {
            const std::string_view text = row.TextOf(i);
            switch (row.KindOf(i)) {
            case TRow::Kind::Null:
                break;
            case TRow::Kind::Text:
                if (columns_[i] == ColumnClass::Binary) return false;
                break;
            case TRow::Kind::Number:
                if (columns_[i] == ColumnClass::Numeric) break;
                if (columns_[i] == ColumnClass::Floating && !is_negative_zero(text)) break;
                if (columns_[i] == ColumnClass::Integer && is_whole_number(text)) break;
                return false;
            case TRow::Kind::Literal:
                if (columns_[i] != ColumnClass::Binary || !binary_hex(text)) return false;
                break;
            }
        }
        return true;
    }

    // The hex digits of a binary literal of the profile's form; nothing for another literal.
    std::optional<std::string_view> binary_hex(std::string_view literal) const {
        if (binary_open_.empty() || literal.size() < binary_open_.size() + binary_close_.size() ||
            literal.substr(0, binary_open_.size()) != binary_open_ ||
            literal.substr(literal.size() - binary_close_.size()) != binary_close_)
            return std::nullopt;
        const std::string_view hex =
            literal.substr(binary_open_.size(), literal.size() - binary_open_.size() - binary_close_.size());
        if (hex.size() % 2 != 0 || !is_hex(hex)) return std::nullopt;
        return hex;
    }

    // The row as one line of COPY's text form.
    void append_line(const TRow &row, std::string &out) {
        for (std::size_t i = 0; i < row.Count(); ++i) {
            if (i > 0) out += '\t';
            const std::string_view text = row.TextOf(i);
            switch (row.KindOf(i)) {
            case TRow::Kind::Null:
                out += "\\N";
                break;
            case TRow::Kind::Number:
                out.append(text);
                break;
            case TRow::Kind::Text:
                append_text(text, out);
                break;
            case TRow::Kind::Literal:
                out += "\\\\x";
                out.append(*binary_hex(text));
                break;
            }
        }
        out += '\n';
    }

    void append_text(std::string_view text, std::string &out) {
        if (texts_ == StatementText::Utf8 && !codepage::is_well_formed_utf8(text)) {
            // Through UTF-16 as the ODBC path goes, which marks a malformed sequence.
            normalized_ = codepage::utf16_to_utf8(codepage::utf8_to_utf16(text));
            text = normalized_;
        }
        // The bytes COPY escapes are ASCII: the runs between them are converted whole.
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!needs_escape(text[i])) continue;
            append_run(text.substr(run, i - run), out);
            append_escaped(out, text[i]);
            run = i + 1;
        }
        append_run(text.substr(run), out);
    }

    // A run of text in UTF-8, converted as the ODBC path converts it (cp1251's 0x98 as U+0098).
    void append_run(std::string_view run, std::string &out) const {
        if (texts_ == StatementText::Utf8) {
            out.append(run);
        } else {
            codepage::append_cp1251_as_utf8(run, out);
        }
    }

    PgCopySession &session_;
    OdbcBatchHost &host_;
    std::string prefix_;
    std::string statement_;
    std::vector<ColumnClass> columns_;
    StatementText texts_;
    std::string_view binary_open_;
    std::string_view binary_close_;
    std::size_t batch_;
    int hook_id_ = -1;

    std::int64_t given_ = 0;
    // The rows of the open window, kept for their literal statements should the server refuse one.
    std::vector<TRow> window_;
    std::size_t window_count_ = 0;
    std::int64_t window_first_ = 0;
    std::size_t gathered_ = 0;  // the last of them, whose lines are in data_
    std::string data_;
    bool open_ = false;     // a window's transaction is open
    bool copying_ = false;  // and its COPY takes rows
    std::chrono::steady_clock::time_point began_;
    std::size_t window_bytes_ = 0;
    // A statement went on the ODBC session since the last window (anything before the first).
    bool literal_pending_ = true;
    std::string normalized_;
};

}  // namespace

PgCopySession::PgCopySession(pg_conn *connection, std::string password)
    : connection_(connection), password_(std::move(password)) {}

PgCopySession::~PgCopySession() { PQfinish(connection_); }

std::optional<std::string> PgCopySession::command(const char *sql) {
    const Result result(PQexec(connection_, sql));
    if (result.status() == PGRES_COMMAND_OK) return std::nullopt;
    return error_text();
}

void PgCopySession::say_lost(const std::string &failure) {
    if (said_lost_ || PQstatus(connection_) != CONNECTION_BAD) return;
    said_lost_ = true;
    std::fprintf(stderr, "PostgreSQL: the COPY session is lost (%s); the rows go as statements\n", failure.c_str());
}

std::string PgCopySession::error_text() const {
    return without_secret(trimmed_message(PQerrorMessage(connection_)), password_);
}

std::unique_ptr<PgCopySession> open_pg_copy_session(const PgCopyLogin &login, const PgSessionFacts &facts,
                                                    std::string &why_not) {
    if (facts.identity.empty()) {
        why_not = "the ODBC session cannot be found among the server's";
        return nullptr;
    }
    const std::string host = first_attribute(login.dsn, {"Servername", "Server"});
    const std::string port = dsn_attribute(login.dsn, "Port");
    const std::string database = dsn_attribute(login.dsn, "Database");
    const std::string ssl_mode = dsn_attribute(login.dsn, "SSLmode");
    const std::string user = login.user.empty() ? first_attribute(login.dsn, {"Username", "UID"}) : login.user;
    const std::string password = login.password.empty() ? first_attribute(login.dsn, {"Password", "PWD"}) : login.password;

    std::vector<const char *> keys;
    std::vector<const char *> values;
    auto give = [&](const char *key, const std::string &value) {
        if (value.empty()) return;
        keys.push_back(key);
        values.push_back(value.c_str());
    };
    give("host", host);
    give("port", port);
    give("dbname", database);
    give("user", user);
    give("password", password);
    give("sslmode", ssl_mode);
    const std::string encoding = "UTF8";
    give("client_encoding", encoding);
    const std::string application = "veskar";
    give("fallback_application_name", application);
    keys.push_back(nullptr);
    values.push_back(nullptr);

    pg_conn *connection = PQconnectdbParams(keys.data(), values.data(), 0);
    if (connection == nullptr) {
        why_not = "libpq cannot allocate a connection";
        return nullptr;
    }
    if (PQstatus(connection) != CONNECTION_OK) {
        why_not = without_secret(trimmed_message(PQerrorMessage(connection)), password);
        PQfinish(connection);
        return nullptr;
    }
    // The server's notices (a trigger's, say) are not printed: the ODBC session shows none either.
    PQsetNoticeProcessor(connection, [](void *, const char *) {}, nullptr);
    auto session = std::make_unique<PgCopySession>(connection, password);
    const char *settings[] = {facts.search_path.c_str(), facts.date_style.c_str(), facts.time_zone.c_str()};
    const Result set(PQexecParams(connection,
                                  "SELECT set_config('search_path', $1, false), set_config('DateStyle', $2, false), "
                                  "set_config('TimeZone', $3, false)",
                                  3, nullptr, settings, nullptr, nullptr, 0));
    if (set.status() != PGRES_TUPLES_OK) {
        why_not = session->error_text();
        return nullptr;
    }
    const char *identity[] = {facts.identity.c_str()};
    const Result found(PQexecParams(connection,
                                    "SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND "
                                    "extract(epoch FROM backend_start)::text || ':' || pid = $1",
                                    1, nullptr, identity, nullptr, nullptr, 0));
    if (found.status() != PGRES_TUPLES_OK || PQntuples(found.get()) != 1) {
        why_not = found.status() == PGRES_TUPLES_OK
                      ? "the data source's attributes lead to another server or database than its driver's"
                      : session->error_text();
        return nullptr;
    }
    return session;
}

std::unique_ptr<TRowInserter> open_pg_copy(PgCopySession &session, OdbcBatchHost &host, const std::string &prefix,
                                           int batch, StatementText texts, std::string_view binary_open,
                                           std::string_view binary_close) {
    const std::string utf8_prefix =
        texts == StatementText::Utf8 ? prefix : codepage::cp1251_to_utf8(prefix);
    const std::optional<std::string> statement = copy_statement(utf8_prefix);
    const std::optional<std::string> types_query = column_arrays::column_types_query(utf8_prefix);
    if (!statement || !types_query) return nullptr;
    std::vector<ColumnClass> columns;
    const Result described(PQexec(session.connection(), types_query->c_str()));
    if (described.status() != PGRES_TUPLES_OK) return nullptr;
    for (int i = 0; i < PQnfields(described.get()); ++i) {
        const std::optional<ColumnClass> column = class_of_type(PQftype(described.get(), i));
        if (!column) return nullptr;
        columns.push_back(*column);
    }
    return std::make_unique<PgCopyInserter>(session, host, prefix, *statement, std::move(columns), batch, texts,
                                            binary_open, binary_close);
}

}  // namespace ado
