// Parameter arrays over ODBC: the rows of a table sent a batch at a time through one prepared insert.
//
// NOTES. The rows held share one shape: per column, numbers or texts, NULL
// fitting either; a row of another shape sends the rows held first. Numbers
// are bound as SQL_DECIMAL parameters from their text, which ODBC reads as a
// numeric literal (a "." for the point, whatever the session's settings),
// and texts as UTF-16, or as UTF-8 where the driver sends those bytes as
// they are (MariaDB's driver converts each wide value through an iconv
// descriptor it opens anew: most of the loader's time). (SQL_NUMERIC_STRUCT
// would spare the text, but drivers convert it through a double or a 64-bit
// integer: MariaDB's changes 999.999999999999800 and fails beyond 2^64.)
// The rows' texts and the prefix are cp1251, or UTF-8 for a load that reads
// its table in another code page, as its literal statements are.
//
// While the server works on one array, the next is gathered: a full array
// goes to a sending thread of its own, which takes the connection's lock for
// it, and the rows after it are taken meanwhile (with column arrays, their
// literals built too). The next array waits for the one before it; a
// refusal of that one comes out of the Add or Flush that waited, naming its
// row, and the rows gathered after it are dropped unsent. Flush returns once
// every row taken went through.
// Where the driver would run an array as one statement per row (psqlODBC:
// each parsed and planned by the server), the rows held go instead as one
// insert of an array parameter per column (ado_odbc_column_arrays.h), or,
// when the server does not describe its columns in types known there, as
// inserts of many rows each, prepared once per size. A row with a value longer
// than a bound buffer should be, or with bytes (a binary literal), goes as
// its literal statement, after the rows before it. An array runs after a savepoint (grouped commits) or in a transaction of
// its own (autocommit); when the server refuses any of its rows, it is rolled
// back whole and its rows are sent again one by one as their literal
// statements: the rows before the refused one stay, it gets the very error
// its statement gets without arrays, and nothing after it is sent.
#include "platform/ado_odbc_batch.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ado_codepage.h"
#include "platform/ado_odbc_column_arrays.h"
#include "boxes/winuser.h"

namespace ado {
namespace {

// A value longer than this goes as its literal statement rather than make every row's buffer that wide.
constexpr std::size_t kMaxBoundText = 8000;

// The most markers in one insert of several rows: psqlODBC 13 dropped the
// connection at 7 506 markers in one statement (7 497 went through).
constexpr std::size_t kMaxMarkersPerStatement = 2000;

constexpr const char *kSavepoint = "SAVEPOINT VESKAR_ROWS";
constexpr const char *kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT VESKAR_ROWS";
constexpr const char *kNoSuchSavepoint = "3B001";

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

enum class ColumnKind : unsigned char { Unset, Number, Text };

// The digits of a plain number before its point (leading zeros cut) and after it.
void count_digits(std::string_view text, int &integer_digits, int &scale) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::string_view integer = text.substr(0, point);
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    integer_digits = static_cast<int>(integer.size());
    scale = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// A plain number (an optional sign, digits with at most one point) as a
// server writes out the decimal its literal stands for: no "+", no leading
// zeros, a zero before a leading point, no point without digits after it, no
// sign on zero; the digits after the point as they are. MariaDB stores a
// decimal parameter's text as it is in a text column, where the literal's
// decimal is written out so. Any other text is left as it is.
void write_decimal(std::string_view text, std::string &out) {
    out.assign(text);
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    std::string_view integer = digits.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    const auto all_digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (integer.size() + fraction.size() == 0 || !all_digits(integer) || !all_digits(fraction)) return;
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    const bool zero = integer.empty() && fraction.find_first_not_of('0') == std::string_view::npos;
    out.clear();
    if (negative && !zero) out += '-';
    if (integer.empty()) {
        out += '0';
    } else {
        out.append(integer);
    }
    if (!fraction.empty()) out.append(".").append(fraction);
}

class OdbcBatchInserter final : public TRowInserter {
public:
    OdbcBatchInserter(OdbcBatchHost &host, const std::string &prefix, int batch, StatementText texts)
        : host_(host), form_(host.batch_form()), texts_(texts), prefix_(prefix), held_(static_cast<std::size_t>(batch)),
          gathered_(static_cast<std::size_t>(batch)) {
        // Rows held when a box is about to wait (the library's fatal one) are sent and committed first.
        hook_id_ = winuser::add_before_wait([this] {
            Flush();
            host_.commit_rows();
        });
    }
    ~OdbcBatchInserter() override {
        winuser::remove_before_wait(hook_id_);
        if (sender_.joinable()) sender_.join();
        auto lock = host_.lock_connection();
        free_prepared();
        if (control_ != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_STMT, control_);
    }
    OdbcBatchInserter(const OdbcBatchInserter &) = delete;
    OdbcBatchInserter &operator=(const OdbcBatchInserter &) = delete;

    void Add(const TRow &row) override {
        const std::int64_t number = given_++;
        if (!bindable(row)) {
            Flush();
            send_literal(row, number);
            return;
        }
        if (!fits(row)) start_sending();
        take(row);
        if (gathered_count_ == gathered_.size()) start_sending();
    }

    // The rows gathered and those of the array in flight.
    std::size_t Held() const override { return gathered_count_ + in_flight_count_; }

    void Flush() override {
        start_sending();
        finish_sending();
    }

private:
    // The rows gathered become the array in flight, once the one before them
    // went through (or was refused: that refusal leaves from here).
    void start_sending() {
        if (gathered_count_ == 0) {
            finish_sending();
            return;
        }
        // Built while the server may still work on the array before.
        if (form_.column_arrays) build_column_literals();
        finish_sending();
        std::swap(held_, gathered_);
        std::swap(shape_, gathered_shape_);
        std::swap(literals_, gathered_literals_);
        count_ = gathered_count_;
        first_held_ = gathered_first_;
        in_flight_count_ = gathered_count_;
        gathered_count_ = 0;
        gathered_shape_.clear();
        in_flight_ = true;
        sender_ = std::thread([this] {
            try {
                sent_ = send_array();
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
    }

    // Waits for the array in flight. When it was refused whole, its rows go
    // again one by one as their literal statements; a refusal (of a row, or
    // of what the array needed) drops the rows gathered and leaves from here.
    void finish_sending() {
        if (!in_flight_) return;
        sender_.join();
        in_flight_ = false;
        const std::size_t count = in_flight_count_;
        in_flight_count_ = 0;
        count_ = 0;
        shape_.clear();
        try {
            if (failure_) {
                const std::exception_ptr failure = failure_;
                failure_ = nullptr;
                std::rethrow_exception(failure);
            }
            if (sent_) return;
            for (std::size_t i = 0; i < count; ++i) send_literal(held_[i], first_held_ + static_cast<std::int64_t>(i));
        } catch (...) {
            gathered_count_ = 0;
            gathered_shape_.clear();
            throw;
        }
    }

    // One column's values of the rows held, each row's in an element of a fixed width.
    struct Column {
        std::vector<SQLLEN> indicators;
        std::string narrow;  // numbers' ASCII digits, or UTF-8 texts
        std::u16string texts;
        // How the elements are bound.
        SQLSMALLINT c_type = SQL_C_CHAR;
        SQLSMALLINT sql_type = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        char *data = nullptr;
        SQLLEN element = 0;  // bytes
    };

    // An insert prepared with `rows` rows of markers.
    struct Prepared {
        std::size_t rows;
        SQLHSTMT handle;
    };

    bool bindable(const TRow &row) {
        for (std::size_t i = 0; i < row.Count(); ++i) {
            if (row.KindOf(i) == TRow::Kind::Literal) return false;  // bytes go in their literal statement
            if (row.KindOf(i) != TRow::Kind::Null && row.TextOf(i).size() > kMaxBoundText) return false;
        }
        return true;
    }

    // Whether the row joins the rows gathered: the same columns, and in each a kind they share.
    bool fits(const TRow &row) {
        if (gathered_count_ == 0) return true;
        if (row.Count() != gathered_shape_.size()) return false;
        for (std::size_t i = 0; i < row.Count(); ++i) {
            if (row.KindOf(i) == TRow::Kind::Null || gathered_shape_[i] == ColumnKind::Unset) continue;
            const ColumnKind kind = row.KindOf(i) == TRow::Kind::Number ? ColumnKind::Number : ColumnKind::Text;
            if (kind != gathered_shape_[i]) return false;
        }
        return true;
    }

    void take(const TRow &row) {
        if (gathered_count_ == 0) {
            gathered_shape_.assign(row.Count(), ColumnKind::Unset);
            gathered_first_ = given_ - 1;
        }
        for (std::size_t i = 0; i < row.Count(); ++i) {
            if (row.KindOf(i) == TRow::Kind::Text) gathered_shape_[i] = ColumnKind::Text;
            if (row.KindOf(i) == TRow::Kind::Number) gathered_shape_[i] = ColumnKind::Number;
        }
        gathered_[gathered_count_++] = row;
    }

    // Per column of the rows gathered, the array literal of its values, in UTF-16.
    void build_column_literals() {
        const std::size_t columns = gathered_shape_.size();
        gathered_literals_.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            literal_.assign(1, '{');
            for (std::size_t r = 0; r < gathered_count_; ++r) {
                const TRow &row = gathered_[r];
                column_arrays::append_element(literal_, row.KindOf(c) == TRow::Kind::Null
                                                            ? std::nullopt
                                                            : std::optional<std::string_view>(row.TextOf(c)));
            }
            literal_ += '}';
            to_utf16(literal_, gathered_literals_[c]);
        }
    }

    // The row's literal statement, as it goes without arrays; a refusal names the row's number.
    void send_literal(const TRow &row, std::int64_t number) {
        try {
            host_.execute_statement(LiteralInsert(prefix_, row));
        } catch (const EDatabaseError &error) {
            throw ERowRefused(error, number);
        }
    }

    // The rows held as one array; false when it was refused and rolled back whole.
    bool send_array() {
        auto lock = host_.lock_connection();
        try {
            host_.before_rows();
        } catch (const EDatabaseError &error) {
            count_ = 0;
            throw ERowRefused(error, first_held_);
        }
        allocate_control();
        forget_prepared_of_other_kinds();
        // A parameter array's insert is prepared (by the server, for MariaDB) before anything is begun.
        if (!form_.row_lists) prepared(1);
        if (host_.grouped()) {
            run_direct(kSavepoint, "ODBC: taking a savepoint before the rows failed");
        } else {
            SQLSetConnectAttr(host_.connection_handle(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
        }
        bool ok = execute();
        if (host_.grouped()) {
            if (ok) {
                host_.after_rows(count_);
            } else {
                // The savepoint is gone when the driver rolled back the transaction it began: psqlODBC's
                // statement-level rollback takes no savepoint of its own around a transaction's first
                // statement, so a refused first array ends the transaction, which held nothing else.
                // The refused rollback opened another one, aborted: it is ended before the rows go again.
                if (!run_direct(kRollbackToSavepoint, "ODBC: rolling the rows back to their savepoint failed",
                                kNoSuchSavepoint))
                    SQLEndTran(SQL_HANDLE_DBC, host_.connection_handle(), SQL_ROLLBACK);
            }
        } else {
            // A commit that fails takes the array with it: its rows go again one by one.
            ok = ok && succeeded(SQLEndTran(SQL_HANDLE_DBC, host_.connection_handle(), SQL_COMMIT));
            if (!ok) SQLEndTran(SQL_HANDLE_DBC, host_.connection_handle(), SQL_ROLLBACK);
            SQLSetConnectAttr(host_.connection_handle(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
            if (ok) host_.after_rows(count_);
        }
        return ok;
    }

    // Only SQL_SUCCESS says that every row went in as its literal statement
    // would have: after a warning (drivers need not say which row it was
    // about, nor count the rows processed), the rows go again one by one.
    // Run after the savepoint: describing the insert may reach the server,
    // where a refusal would abort the transaction.
    bool execute() {
        if (form_.column_arrays && describe_targets()) return execute_column_arrays();
        fill_columns();
        return form_.row_lists ? execute_row_lists() : execute_array();
    }

    bool execute_array() {
        const SQLHSTMT handle = prepared(1);
        for (std::size_t c = 0; c < columns_.size(); ++c) bind(handle, static_cast<SQLUSMALLINT>(c + 1), c, 0);
        statuses_.assign(count_, 0);
        SQLSetStmtAttr(handle, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(handle, SQL_ATTR_PARAM_STATUS_PTR, statuses_.data(), 0);
        SQLSetStmtAttr(handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count_), 0);
        const SQLRETURN rc = SQLExecute(handle);
        SQLFreeStmt(handle, SQL_CLOSE);
        if (rc != SQL_SUCCESS) return false;
        for (std::size_t i = 0; i < count_; ++i)
            if (statuses_[i] != SQL_PARAM_SUCCESS && statuses_[i] != SQL_PARAM_UNUSED) return false;
        return true;
    }

    // The rows held as one insert of a parameter per column, an array literal of the column's values.
    bool execute_column_arrays() {
        const std::size_t columns = shape_.size();
        if (unnest_ == SQL_NULL_HANDLE) {
            const std::optional<std::string> sql =
                column_arrays::insert_statement(prefix_, prepared_numbers_, *text_casts_);
            if (!sql) return false;
            unnest_ = allocate_statement();
            if (!prepare_statement(unnest_, *sql)) {
                SQLFreeHandle(SQL_HANDLE_STMT, unnest_);
                unnest_ = SQL_NULL_HANDLE;
                return false;
            }
        }
        columns_.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            Column &column = columns_[c];
            std::u16string &text = literals_[c];  // built when the rows were gathered
            column.indicators.assign(1, static_cast<SQLLEN>(text.size() * sizeof(char16_t)));
            SQLBindParameter(unnest_, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                             text.size(), 0, text.data(), column.indicators[0], column.indicators.data());
        }
        const SQLRETURN rc = SQLExecute(unnest_);
        SQLFreeStmt(unnest_, SQL_CLOSE);
        return rc == SQL_SUCCESS;
    }

    // The casts of the texts to their columns, asked of the server once: the
    // types of a query of the insert's columns (psqlODBC leaks a little in
    // SQLDescribeParam). False when a type is not one known here, or the
    // server does not say, and from then on.
    bool describe_targets() {
        if (described_) return text_casts_.has_value();
        described_ = true;
        const std::optional<std::string> query = column_arrays::column_types_query(prefix_);
        if (!query) return false;
        std::u16string text;
        to_utf16(*query, text);
        std::optional<std::vector<std::string>> casts;
        if (succeeded(SQLExecDirectW(control_, reinterpret_cast<SQLWCHAR *>(text.data()),
                                     static_cast<SQLINTEGER>(text.size()))))
            casts = text_casts_of_result(control_);
        SQLFreeStmt(control_, SQL_CLOSE);
        text_casts_ = std::move(casts);
        return text_casts_.has_value();
    }

    // Per result column of a query run on `handle`, the cast its texts need; nothing unless all are known.
    std::optional<std::vector<std::string>> text_casts_of_result(SQLHSTMT handle) const {
        SQLSMALLINT columns = 0;
        if (!succeeded(SQLNumResultCols(handle, &columns)) || static_cast<std::size_t>(columns) != shape_.size())
            return std::nullopt;
        std::vector<std::string> casts;
        for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(columns); ++column) {
            SQLSMALLINT type = 0, digits = 0, nullable = 0, name_length = 0;
            SQLULEN size = 0;
            SQLWCHAR name[256];
            if (!succeeded(SQLDescribeColW(handle, column, name, 256, &name_length, &type, &size, &digits, &nullable)))
                return std::nullopt;
            std::optional<std::string> cast = column_arrays::text_cast_for(type);
            if (!cast) return std::nullopt;
            casts.push_back(std::move(*cast));
        }
        return casts;
    }

    // The rows held as inserts of up to kMaxMarkersPerStatement markers each;
    // false as soon as one is refused or warned about.
    bool execute_row_lists() {
        const std::size_t columns = columns_.size();
        const std::size_t per_statement = std::max<std::size_t>(1, kMaxMarkersPerStatement / columns);
        for (std::size_t first = 0; first < count_; first += per_statement) {
            const std::size_t rows = std::min(per_statement, count_ - first);
            const SQLHSTMT handle = prepared(rows);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t c = 0; c < columns; ++c)
                    bind(handle, static_cast<SQLUSMALLINT>(r * columns + c + 1), c, first + r);
            const SQLRETURN rc = SQLExecute(handle);
            SQLFreeStmt(handle, SQL_CLOSE);
            if (rc != SQL_SUCCESS) return false;
        }
        return true;
    }

    // A statement beside the prepared insert, on a handle of its own (running it on the insert's would replace
    // it); a failure with the SQLSTATE `tolerated` returns false, any other is raised.
    bool run_direct(const char *sql, const char *failure, const char *tolerated = nullptr) {
        std::u16string text = codepage::cp1251_to_utf16(sql);
        const SQLRETURN rc = SQLExecDirectW(control_, reinterpret_cast<SQLWCHAR *>(text.data()),
                                            static_cast<SQLINTEGER>(text.size()));
        if (succeeded(rc)) {
            SQLFreeStmt(control_, SQL_CLOSE);
            return true;
        }
        // The diagnostics are read before closing the handle, which clears them.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const bool is_tolerated =
            tolerated != nullptr &&
            succeeded(SQLGetDiagRec(SQL_HANDLE_STMT, control_, 1, state, &native, nullptr, 0, &length)) &&
            std::strcmp(reinterpret_cast<const char *>(state), tolerated) == 0;
        const std::string message =
            is_tolerated ? std::string() : host_.diagnostics_of(SQL_HANDLE_STMT, control_, failure);
        SQLFreeStmt(control_, SQL_CLOSE);
        if (is_tolerated) return false;
        count_ = 0;
        throw ERowRefused(EDatabaseError(message), first_held_);
    }

    void allocate_control() {
        if (control_ != SQL_NULL_HANDLE) return;
        if (succeeded(SQLAllocHandle(SQL_HANDLE_STMT, host_.connection_handle(), &control_))) return;
        control_ = SQL_NULL_HANDLE;
        fail("ODBC: allocating a statement for the rows failed", SQL_HANDLE_DBC, host_.connection_handle());
    }

    // The inserts are prepared anew when the columns' kinds change: a driver
    // may keep the types of the first values it ran.
    void forget_prepared_of_other_kinds() {
        std::vector<bool> numbers(shape_.size());
        for (std::size_t i = 0; i < shape_.size(); ++i) numbers[i] = shape_[i] == ColumnKind::Number;
        if (numbers == prepared_numbers_) return;
        free_prepared();
        prepared_numbers_ = numbers;
    }

    void free_prepared() {
        for (const Prepared &statement : prepared_) SQLFreeHandle(SQL_HANDLE_STMT, statement.handle);
        prepared_.clear();
        if (unnest_ != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_STMT, unnest_);
        unnest_ = SQL_NULL_HANDLE;
    }

    SQLHSTMT allocate_statement() {
        SQLHSTMT handle = SQL_NULL_HANDLE;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, host_.connection_handle(), &handle)))
            fail("ODBC: allocating a statement for the rows failed", SQL_HANDLE_DBC, host_.connection_handle());
        return handle;
    }

    bool prepare_statement(SQLHSTMT handle, const std::string &sql) {
        std::u16string text;
        to_utf16(sql, text);
        return succeeded(
            SQLPrepareW(handle, reinterpret_cast<SQLWCHAR *>(text.data()), static_cast<SQLINTEGER>(text.size())));
    }

    // The insert with `rows` rows of a marker per column. Those of the full
    // size and of the last other size are kept.
    SQLHSTMT prepared(std::size_t rows) {
        for (const Prepared &statement : prepared_)
            if (statement.rows == rows) return statement.handle;
        if (prepared_.size() > 1) {
            const auto smaller = std::min_element(prepared_.begin(), prepared_.end(),
                                                  [](const Prepared &a, const Prepared &b) { return a.rows < b.rows; });
            SQLFreeHandle(SQL_HANDLE_STMT, smaller->handle);
            prepared_.erase(smaller);
        }
        std::string sql = prefix_;
        for (std::size_t r = 0; r < rows; ++r) {
            if (r > 0) sql += "),(";
            for (std::size_t i = 0; i < shape_.size(); ++i) sql += i > 0 ? ",?" : "?";
        }
        sql += ')';
        const SQLHSTMT handle = allocate_statement();
        if (!prepare_statement(handle, sql)) {
            const std::string message = host_.diagnostics_of(SQL_HANDLE_STMT, handle, "ODBC: preparing the insert failed");
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
            count_ = 0;
            throw ERowRefused(EDatabaseError(message), first_held_);
        }
        prepared_.push_back({rows, handle});
        return handle;
    }

    [[noreturn]] void fail(const char *failure, SQLSMALLINT type, SQLHANDLE handle) {
        const std::string message = host_.diagnostics_of(type, handle, failure);
        count_ = 0;
        throw ERowRefused(EDatabaseError(message), first_held_);
    }

    // Column-wise buffers of the rows held, filled anew for each array.
    void fill_columns() {
        columns_.resize(shape_.size());
        for (std::size_t c = 0; c < shape_.size(); ++c) {
            Column &column = columns_[c];
            column.indicators.assign(count_, 0);
            if (shape_[c] == ColumnKind::Number) {
                fill_numbers(c, column);
            } else if (form_.utf8_texts) {
                fill_utf8_texts(c, column);
            } else {
                fill_texts(c, column);
            }
        }
    }

    // Marker `marker` of `handle` to column `c` from the row held `row` on:
    // one value, or the array of the rows from there.
    void bind(SQLHSTMT handle, SQLUSMALLINT marker, std::size_t c, std::size_t row) {
        Column &column = columns_[c];
        SQLBindParameter(handle, marker, SQL_PARAM_INPUT, column.c_type, column.sql_type, column.size, column.digits,
                         column.data + static_cast<std::ptrdiff_t>(row) * column.element, column.element,
                         &column.indicators[row]);
    }

    // The widest value of column `c` among the rows held, in bytes of the row's text, plus one.
    std::size_t element_width(std::size_t c, TRow::Kind kind, std::size_t bytes_per_byte = 1) const {
        std::size_t width = 1;
        for (std::size_t r = 0; r < count_; ++r)
            if (held_[r].KindOf(c) == kind) width = std::max(width, held_[r].TextOf(c).size() * bytes_per_byte + 1);
        return width;
    }

    // Numbers as their text, declared SQL_DECIMAL with the digits the column's values need.
    void fill_numbers(std::size_t c, Column &column) {
        const std::size_t width = element_width(c, TRow::Kind::Number) + 1;  // a zero before a leading point
        column.narrow.assign(count_ * width, '\0');
        int integer_digits = 0, scale = 0;
        for (std::size_t r = 0; r < count_; ++r) {
            if (held_[r].KindOf(c) == TRow::Kind::Null) {
                column.indicators[r] = SQL_NULL_DATA;
                continue;
            }
            write_decimal(held_[r].TextOf(c), decimal_);
            const std::string_view text = decimal_;
            std::copy(text.begin(), text.end(), column.narrow.begin() + static_cast<std::ptrdiff_t>(r * width));
            column.indicators[r] = static_cast<SQLLEN>(text.size());
            int row_integer_digits = 0, row_scale = 0;
            count_digits(text, row_integer_digits, row_scale);
            integer_digits = std::max(integer_digits, row_integer_digits);
            scale = std::max(scale, row_scale);
        }
        const int precision = std::max(1, integer_digits + scale);
        column.c_type = SQL_C_CHAR;
        column.sql_type = SQL_DECIMAL;
        column.size = static_cast<SQLULEN>(precision);
        column.digits = static_cast<SQLSMALLINT>(scale);
        column.data = column.narrow.data();
        column.element = static_cast<SQLLEN>(width);
    }

    void fill_texts(std::size_t c, Column &column) {
        const std::size_t width = element_width(c, TRow::Kind::Text);
        column.texts.assign(count_ * width, u'\0');
        for (std::size_t r = 0; r < count_; ++r) {
            if (held_[r].KindOf(c) == TRow::Kind::Null) {
                column.indicators[r] = SQL_NULL_DATA;
                continue;
            }
            to_utf16(held_[r].TextOf(c), converted_);
            std::copy(converted_.begin(), converted_.end(), column.texts.begin() + static_cast<std::ptrdiff_t>(r * width));
            column.indicators[r] = static_cast<SQLLEN>(converted_.size() * sizeof(char16_t));
        }
        column.c_type = SQL_C_WCHAR;
        column.sql_type = SQL_WVARCHAR;
        column.size = width - 1;
        column.digits = 0;
        column.data = reinterpret_cast<char *>(column.texts.data());
        column.element = static_cast<SQLLEN>(width * sizeof(char16_t));
    }

    // A cp1251 character is at most three bytes of UTF-8.
    void fill_utf8_texts(std::size_t c, Column &column) {
        const std::size_t width = element_width(c, TRow::Kind::Text, texts_ == StatementText::Utf8 ? 1 : 3);
        column.narrow.assign(count_ * width, '\0');
        for (std::size_t r = 0; r < count_; ++r) {
            if (held_[r].KindOf(c) == TRow::Kind::Null) {
                column.indicators[r] = SQL_NULL_DATA;
                continue;
            }
            std::string_view text = held_[r].TextOf(c);
            if (texts_ == StatementText::Cp1251) {
                codepage::cp1251_to_utf8(text, utf8_);
                text = utf8_;
            }
            std::copy(text.begin(), text.end(), column.narrow.begin() + static_cast<std::ptrdiff_t>(r * width));
            column.indicators[r] = static_cast<SQLLEN>(text.size());
        }
        column.c_type = SQL_C_CHAR;
        column.sql_type = SQL_VARCHAR;
        column.size = width - 1;
        column.digits = 0;
        column.data = column.narrow.data();
        column.element = static_cast<SQLLEN>(width);
    }

    // A text of the rows (or the prefix, or a statement made of it) in UTF-16.
    void to_utf16(std::string_view text, std::u16string &out) const {
        if (texts_ == StatementText::Utf8) {
            out = codepage::utf8_to_utf16(text);
        } else {
            codepage::cp1251_to_utf16(text, out);
        }
    }

    OdbcBatchHost &host_;
    const OdbcBatchForm form_;
    const StatementText texts_;
    std::string prefix_;
    // The array in flight (the sending thread's while in_flight_): its rows,
    // the first count_ of held_, numbered from first_held_, their kinds and,
    // for column arrays, their literals.
    std::vector<TRow> held_;
    std::size_t count_ = 0;
    std::int64_t first_held_ = 0;
    std::vector<ColumnKind> shape_;
    std::vector<std::u16string> literals_;
    // The rows gathered for the next array (the caller's thread's), in the same form.
    std::vector<TRow> gathered_;
    std::size_t gathered_count_ = 0;
    std::int64_t gathered_first_ = 0;
    std::vector<ColumnKind> gathered_shape_;
    std::vector<std::u16string> gathered_literals_;
    std::string literal_;
    std::int64_t given_ = 0;  // rows given so far
    std::thread sender_;
    bool in_flight_ = false;
    std::size_t in_flight_count_ = 0;  // rows of the array in flight, as the caller's thread counts them
    bool sent_ = false;                // the sending thread's result: the array went through
    std::exception_ptr failure_;       // or what it raised
    std::vector<Column> columns_;
    std::vector<SQLUSMALLINT> statuses_;
    std::vector<Prepared> prepared_;
    SQLHSTMT unnest_ = SQL_NULL_HANDLE;  // the insert of column arrays, for the kinds prepared
    bool described_ = false;
    std::optional<std::vector<std::string>> text_casts_;  // per column, when the server's types are known
    SQLHSTMT control_ = SQL_NULL_HANDLE;  // the savepoints
    std::vector<bool> prepared_numbers_;  // per column of the prepared inserts: bound as a number
    std::u16string converted_;
    std::string decimal_;  // a number as fill_numbers binds it
    std::string utf8_;
    int hook_id_ = -1;
};

}  // namespace

std::unique_ptr<TRowInserter> open_odbc_batch(OdbcBatchHost &host, const std::string &prefix, int batch,
                                              StatementText texts) {
    return std::make_unique<OdbcBatchInserter>(host, prefix, batch, texts);
}

}  // namespace ado
