// Parameter arrays over ODBC: the rows of a table sent a batch at a time through one prepared insert.
//
// NOTES. The rows held share one shape: per column, numbers (bound as exact
// SQL_NUMERIC_STRUCT values, never as text, so no decimal separator of the
// session can read them otherwise) or texts (UTF-16), NULL fitting either. A
// row of another shape sends the rows held first. A row that cannot be bound
// exactly (a number of more than 38 digits, a text longer than a bound
// buffer should be) goes as its literal statement, after the rows before it.
// An array runs after a savepoint (grouped commits) or in a transaction of
// its own (autocommit); when the server refuses any of its rows, it is rolled
// back whole and its rows are sent again one by one as their literal
// statements: the rows before the refused one stay, it gets the very error
// its statement gets without arrays, and nothing after it is sent.
#include "platform/ado_odbc_batch.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ado_codepage.h"
#include "platform/winuser.h"

namespace ado {
namespace {

// SQL_NUMERIC_STRUCT holds 16 bytes: 38 decimal digits always fit.
constexpr int kMaxDigits = 38;
// A text longer than this goes as its literal statement rather than make every row's buffer that wide.
constexpr std::size_t kMaxBoundText = 8000;

constexpr const char *kSavepoint = "SAVEPOINT VESKAR_ROWS";
constexpr const char *kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT VESKAR_ROWS";

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

enum class ColumnKind : unsigned char { Unset, Number, Text };

// A plain number split for SQL_NUMERIC_STRUCT: its digits without the point, leading zeros cut.
struct NumberParts {
    bool negative = false;
    std::string digits;
    int integer_digits = 0;  // before the point, leading zeros cut
    int scale = 0;           // digits after the point
};

bool split_number(std::string_view text, NumberParts &parts) {
    parts = NumberParts{};
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        parts.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    std::string_view integer = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    if (integer.size() + fraction.size() > static_cast<std::size_t>(kMaxDigits)) return false;
    parts.digits.assign(integer);
    parts.digits.append(fraction);
    parts.integer_digits = static_cast<int>(integer.size());
    parts.scale = static_cast<int>(fraction.size());
    return true;
}

// The number's digits scaled to `scale` decimals, as the struct's little-endian magnitude.
void fill_numeric(const NumberParts &parts, int scale, SQL_NUMERIC_STRUCT &out) {
    std::memset(&out, 0, sizeof out);
    out.precision = kMaxDigits;
    out.scale = static_cast<SQLSCHAR>(scale);
    out.sign = parts.negative ? 0 : 1;
    // magnitude = magnitude * 10 + digit, on the 16 little-endian bytes.
    const auto push_digit = [&out](unsigned digit) {
        unsigned carry = digit;
        for (SQLCHAR &byte : out.val) {
            const unsigned value = byte * 10u + carry;
            byte = static_cast<SQLCHAR>(value & 0xFF);
            carry = value >> 8;
        }
    };
    for (char digit : parts.digits) push_digit(static_cast<unsigned>(digit - '0'));
    for (int i = parts.scale; i < scale; ++i) push_digit(0);
}

// What the rows held need of one column.
struct ColumnShape {
    ColumnKind kind = ColumnKind::Unset;
    int integer_digits = 0;
    int scale = 0;
};

class OdbcBatchInserter final : public TRowInserter {
public:
    OdbcBatchInserter(OdbcBatchHost &host, const std::string &prefix, int batch)
        : host_(host), prefix_(prefix), held_(static_cast<std::size_t>(batch)) {
        // Rows held when a box is about to wait (the library's fatal one) are sent and committed first.
        hook_id_ = winuser::add_before_wait([this] {
            Flush();
            host_.commit_rows();
        });
    }
    ~OdbcBatchInserter() override {
        winuser::remove_before_wait(hook_id_);
        std::lock_guard lock(host_.connection_mutex());
        if (statement_ != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_STMT, statement_);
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
        if (!fits(row)) Flush();
        take(row);
        if (count_ == held_.size()) Flush();
    }

    std::size_t Held() const override { return count_; }

    void Flush() override {
        if (count_ == 0) return;
        const bool sent = send_array();
        const std::size_t count = count_;
        count_ = 0;
        shape_.clear();
        if (sent) return;
        for (std::size_t i = 0; i < count; ++i) send_literal(held_[i], first_held_ + static_cast<std::int64_t>(i));
    }

private:
    // One column's values of the rows held, bound by column.
    struct Column {
        std::vector<SQLLEN> indicators;
        std::vector<SQL_NUMERIC_STRUCT> numbers;
        std::u16string texts;
    };

    bool bindable(const TRow &row) {
        for (std::size_t i = 0; i < row.Count(); ++i) {
            if (row.KindOf(i) == TRow::Kind::Number && !split_number(row.TextOf(i), parts_)) return false;
            if (row.KindOf(i) == TRow::Kind::Text && row.TextOf(i).size() > kMaxBoundText) return false;
        }
        return true;
    }

    // Whether the row joins the rows held: the same columns, and in each a kind they share.
    bool fits(const TRow &row) {
        if (count_ == 0) return true;
        if (row.Count() != shape_.size()) return false;
        for (std::size_t i = 0; i < row.Count(); ++i) {
            const ColumnShape &column = shape_[i];
            if (row.KindOf(i) == TRow::Kind::Null || column.kind == ColumnKind::Unset) continue;
            const ColumnKind kind = row.KindOf(i) == TRow::Kind::Number ? ColumnKind::Number : ColumnKind::Text;
            if (kind != column.kind) return false;
            if (kind != ColumnKind::Number) continue;
            split_number(row.TextOf(i), parts_);
            if (std::max(column.integer_digits, parts_.integer_digits) + std::max(column.scale, parts_.scale) > kMaxDigits)
                return false;
        }
        return true;
    }

    void take(const TRow &row) {
        if (count_ == 0) {
            shape_.assign(row.Count(), ColumnShape{});
            first_held_ = given_ - 1;
        }
        for (std::size_t i = 0; i < row.Count(); ++i) {
            ColumnShape &column = shape_[i];
            if (row.KindOf(i) == TRow::Kind::Text) column.kind = ColumnKind::Text;
            if (row.KindOf(i) != TRow::Kind::Number) continue;
            column.kind = ColumnKind::Number;
            split_number(row.TextOf(i), parts_);
            column.integer_digits = std::max(column.integer_digits, parts_.integer_digits);
            column.scale = std::max(column.scale, parts_.scale);
        }
        held_[count_++] = row;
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
        std::lock_guard lock(host_.connection_mutex());
        try {
            host_.before_rows();
        } catch (const EDatabaseError &error) {
            count_ = 0;
            throw ERowRefused(error, first_held_);
        }
        prepare();
        bind();
        if (host_.grouped()) {
            run_direct(kSavepoint, "ODBC: taking a savepoint before the rows failed");
        } else {
            SQLSetConnectAttr(host_.connection_handle(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
        }
        const bool ok = execute_array();
        if (host_.grouped()) {
            if (ok) {
                host_.after_rows();
            } else {
                run_direct(kRollbackToSavepoint, "ODBC: rolling the rows back to their savepoint failed");
            }
        } else {
            SQLEndTran(SQL_HANDLE_DBC, host_.connection_handle(), ok ? SQL_COMMIT : SQL_ROLLBACK);
            SQLSetConnectAttr(host_.connection_handle(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
        }
        return ok;
    }

    bool execute_array() {
        SQLSetStmtAttr(statement_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count_), 0);
        const SQLRETURN rc = SQLExecute(statement_);
        SQLFreeStmt(statement_, SQL_CLOSE);
        if (!succeeded(rc) || processed_ != count_) return false;
        for (std::size_t i = 0; i < count_; ++i)
            if (statuses_[i] != SQL_PARAM_SUCCESS && statuses_[i] != SQL_PARAM_SUCCESS_WITH_INFO) return false;
        return true;
    }

    void run_direct(const char *sql, const char *failure) {
        std::u16string text = codepage::cp1251_to_utf16(sql);
        const SQLRETURN rc = SQLExecDirectW(statement_, reinterpret_cast<SQLWCHAR *>(text.data()),
                                            static_cast<SQLINTEGER>(text.size()));
        if (succeeded(rc)) return;
        const std::string message = host_.diagnostics_of(SQL_HANDLE_STMT, statement_, failure);
        SQLFreeStmt(statement_, SQL_CLOSE);
        count_ = 0;
        throw ERowRefused(EDatabaseError(message), first_held_);
    }

    // The insert with a marker per column, prepared once: the rows of a table all have its columns.
    void prepare() {
        if (statement_ != SQL_NULL_HANDLE && prepared_columns_ == shape_.size()) return;
        if (statement_ == SQL_NULL_HANDLE &&
            !succeeded(SQLAllocHandle(SQL_HANDLE_STMT, host_.connection_handle(), &statement_))) {
            statement_ = SQL_NULL_HANDLE;
            fail("ODBC: allocating a statement for the rows failed", SQL_HANDLE_DBC, host_.connection_handle());
        }
        std::string sql = prefix_;
        for (std::size_t i = 0; i < shape_.size(); ++i) sql += i > 0 ? ",?" : "?";
        sql += ')';
        std::u16string text = codepage::cp1251_to_utf16(sql);
        if (!succeeded(SQLPrepareW(statement_, reinterpret_cast<SQLWCHAR *>(text.data()),
                                   static_cast<SQLINTEGER>(text.size()))))
            fail("ODBC: preparing the insert failed", SQL_HANDLE_STMT, statement_);
        prepared_columns_ = shape_.size();
        statuses_.assign(held_.size(), 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_PARAM_STATUS_PTR, statuses_.data(), 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed_, 0);
    }

    [[noreturn]] void fail(const char *failure, SQLSMALLINT type, SQLHANDLE handle) {
        const std::string message = host_.diagnostics_of(type, handle, failure);
        count_ = 0;
        throw ERowRefused(EDatabaseError(message), first_held_);
    }

    // Column-wise buffers of the rows held, bound anew for each array.
    void bind() {
        columns_.resize(shape_.size());
        SQLHDESC application = SQL_NULL_HANDLE;
        SQLGetStmtAttr(statement_, SQL_ATTR_APP_PARAM_DESC, &application, 0, nullptr);
        for (std::size_t c = 0; c < shape_.size(); ++c) {
            Column &column = columns_[c];
            column.indicators.assign(count_, 0);
            const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(c + 1);
            if (shape_[c].kind == ColumnKind::Number) {
                bind_numbers(c, column, number, application);
            } else {
                bind_texts(c, column, number);
            }
        }
    }

    void bind_numbers(std::size_t c, Column &column, SQLUSMALLINT number, SQLHDESC application) {
        const int scale = shape_[c].scale;
        column.numbers.resize(count_);
        for (std::size_t r = 0; r < count_; ++r) {
            if (held_[r].KindOf(c) == TRow::Kind::Null) {
                column.indicators[r] = SQL_NULL_DATA;
                continue;
            }
            split_number(held_[r].TextOf(c), parts_);
            fill_numeric(parts_, scale, column.numbers[r]);
            column.indicators[r] = sizeof(SQL_NUMERIC_STRUCT);
        }
        SQLBindParameter(statement_, number, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, kMaxDigits,
                         static_cast<SQLSMALLINT>(scale), column.numbers.data(), sizeof(SQL_NUMERIC_STRUCT),
                         column.indicators.data());
        // The precision and scale of a numeric value come from the application's descriptor.
        SQLSetDescField(application, number, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_NUMERIC), 0);
        SQLSetDescField(application, number, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(kMaxDigits), 0);
        SQLSetDescField(application, number, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(scale)),
                        0);
        SQLSetDescField(application, number, SQL_DESC_DATA_PTR, column.numbers.data(), 0);
    }

    void bind_texts(std::size_t c, Column &column, SQLUSMALLINT number) {
        std::size_t width = 1;
        for (std::size_t r = 0; r < count_; ++r) {
            if (held_[r].KindOf(c) == TRow::Kind::Text) width = std::max(width, held_[r].TextOf(c).size() + 1);
        }
        column.texts.assign(count_ * width, u'\0');
        for (std::size_t r = 0; r < count_; ++r) {
            if (held_[r].KindOf(c) == TRow::Kind::Null) {
                column.indicators[r] = SQL_NULL_DATA;
                continue;
            }
            codepage::cp1251_to_utf16(held_[r].TextOf(c), converted_);
            std::copy(converted_.begin(), converted_.end(), column.texts.begin() + static_cast<std::ptrdiff_t>(r * width));
            column.indicators[r] = static_cast<SQLLEN>(converted_.size() * sizeof(char16_t));
        }
        SQLBindParameter(statement_, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, width - 1, 0,
                         column.texts.data(), static_cast<SQLLEN>(width * sizeof(char16_t)), column.indicators.data());
    }

    OdbcBatchHost &host_;
    std::string prefix_;
    std::vector<TRow> held_;  // as many as a batch holds; the first count_ are held
    std::size_t count_ = 0;
    std::int64_t given_ = 0;       // rows given so far
    std::int64_t first_held_ = 0;  // the number of the first row held
    std::vector<ColumnShape> shape_;
    std::vector<Column> columns_;
    std::vector<SQLUSMALLINT> statuses_;
    SQLULEN processed_ = 0;
    SQLHSTMT statement_ = SQL_NULL_HANDLE;
    std::size_t prepared_columns_ = 0;
    NumberParts parts_;
    std::u16string converted_;
    int hook_id_ = -1;
};

}  // namespace

std::unique_ptr<TRowInserter> open_odbc_batch(OdbcBatchHost &host, const std::string &prefix, int batch) {
    return std::make_unique<OdbcBatchInserter>(host, prefix, batch);
}

}  // namespace ado
