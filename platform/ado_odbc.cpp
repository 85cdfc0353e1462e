// ODBC backend of the database components: a unixODBC data source reached through the wide-character calls.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"

namespace ado {
namespace {

using codepage::cp1251_to_utf16;
using codepage::utf16_to_utf8;
using codepage::utf8_to_utf16;

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

SQLWCHAR *wide(std::u16string &text) { return reinterpret_cast<SQLWCHAR *>(text.data()); }

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A connection-string value that reads back as itself: braced, with "}" doubled,
// when it holds a character the parser would take as syntax.
std::string odbc_value(const std::string &value) {
    const bool plain = value.find_first_of(";{}") == std::string::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain) return value;
    std::string out = "{";
    for (char c : value) {
        out.push_back(c);
        if (c == '}') out.push_back('}');
    }
    out.push_back('}');
    return out;
}

bool is_word_byte(unsigned char c) { return std::isalnum(c) != 0 || c >= 0x80; }

// Replaces the password wherever a driver message shows it. An occurrence
// inside a longer word is part of that word ("x" in "unixODBC"), not the password.
std::string without_secret(std::string text, const std::string &secret) {
    if (secret.empty()) return text;
    const bool word_start = is_word_byte(static_cast<unsigned char>(secret.front()));
    const bool word_end = is_word_byte(static_cast<unsigned char>(secret.back()));
    std::size_t at = text.find(secret);
    while (at != std::string::npos) {
        const std::size_t end = at + secret.size();
        const bool joined_before = word_start && at > 0 && is_word_byte(static_cast<unsigned char>(text[at - 1]));
        const bool joined_after =
            word_end && end < text.size() && is_word_byte(static_cast<unsigned char>(text[end]));
        if (joined_before || joined_after) {
            at = text.find(secret, at + 1);
        } else {
            text.replace(at, secret.size(), "***");
            at = text.find(secret, at + 3);
        }
    }
    return text;
}

// The diagnostic records of a handle as "SQLSTATE xxxxx: text" lines.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string out;
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::u16string message(1024, u'\0');
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, wide(message),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(type, handle, record, state, &native, wide(message),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!succeeded(rc)) break;
        message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size()));
        while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r'))
            message.pop_back();
        std::u16string state_text(reinterpret_cast<const char16_t *>(state), 5);
        if (!out.empty()) out += '\n';
        out += "SQLSTATE " + utf16_to_utf8(state_text) + ": " + utf16_to_utf8(message);
    }
    return out;
}

// One ODBC handle, freed with its kind; a connection is disconnected first.
class Handle {
public:
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { reset(); }

    // Allocates a handle of `type` under `parent`; false when the driver manager refuses.
    bool allocate(SQLSMALLINT type, SQLHANDLE parent) {
        reset();
        SQLHANDLE handle = SQL_NULL_HANDLE;
        if (!succeeded(SQLAllocHandle(type, parent, &handle))) return false;
        type_ = type;
        handle_ = handle;
        return true;
    }
    void reset() {
        if (handle_ == SQL_NULL_HANDLE) return;
        if (type_ == SQL_HANDLE_DBC) SQLDisconnect(handle_);  // refused harmlessly when not connected
        SQLFreeHandle(type_, handle_);
        handle_ = SQL_NULL_HANDLE;
    }
    SQLHANDLE get() const { return handle_; }

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// Drivers without wide-character entry points get ANSI text converted by the
// driver manager in the locale's code set; the "C" locale would lose Cyrillic.
// Only LC_CTYPE is taken from the environment: numbers keep their "." everywhere.
void take_character_locale_from_environment() {
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "");
}

class OdbcBackend : public Backend {
public:
    OdbcBackend(const std::string &dsn, const std::string &user, const std::string &password)
        : password_(password) {
        take_character_locale_from_environment();

        if (!environment_.allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE))
            throw EDatabaseError("ODBC: the driver manager cannot allocate an environment");
        if (!succeeded(SQLSetEnvAttr(environment_.get(), SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
            fail(SQL_HANDLE_ENV, environment_.get(), "ODBC: setting the ODBC version failed");
        if (!connection_.allocate(SQL_HANDLE_DBC, environment_.get()))
            fail(SQL_HANDLE_ENV, environment_.get(), "ODBC: allocating a connection failed");

        std::u16string text = utf8_to_utf16("DSN=" + odbc_value(dsn) + ";UID=" + odbc_value(user) +
                                            ";PWD=" + odbc_value(password) + ";");
        const SQLRETURN rc = SQLDriverConnectW(connection_.get(), nullptr, wide(text), SQL_NTS, nullptr, 0,
                                               nullptr, SQL_DRIVER_NOPROMPT);
        if (!succeeded(rc))
            fail(SQL_HANDLE_DBC, connection_.get(), "ODBC: connecting to the data source failed");

        if (!statement_.allocate(SQL_HANDLE_STMT, connection_.get()))
            fail(SQL_HANDLE_DBC, connection_.get(), "ODBC: allocating a statement failed");
    }

    void execute(std::string_view statement) override {
        run(statement);
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
    }

    bool query_has_row(std::string_view query) override {
        run(query);
        const SQLRETURN rc = SQLFetch(statement_.get());
        if (rc == SQL_NO_DATA) {
            SQLFreeStmt(statement_.get(), SQL_CLOSE);
            return false;
        }
        if (!succeeded(rc)) fail_statement("ODBC: fetching a row failed");
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        return true;
    }

    std::vector<std::string> query_columns(std::string_view query) override {
        run(query);
        SQLSMALLINT count = 0;
        if (!succeeded(SQLNumResultCols(statement_.get(), &count))) fail_statement("ODBC: reading the columns failed");
        std::vector<std::string> names;
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT length = 0, type = 0, decimals = 0, nullable = 0;
            SQLULEN size = 0;
            if (!succeeded(SQLDescribeColW(statement_.get(), i, name, 256, &length, &type, &size, &decimals,
                                           &nullable)))
                fail_statement("ODBC: reading the columns failed");
            std::u16string text;
            for (SQLSMALLINT k = 0; k < length && k < 255; ++k) text += static_cast<char16_t>(name[k]);
            names.push_back(utf16_to_utf8(text));
        }
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        return names;
    }

    // The server's autocommit already made every statement durable.
    void commit_pending() override {}

private:
    void run(std::string_view cp1251) {
        cp1251_to_utf16(cp1251, statement_text_);
        const SQLRETURN rc = SQLExecDirectW(statement_.get(), wide(statement_text_),
                                            static_cast<SQLINTEGER>(statement_text_.size()));
        // A searched statement that touched no row answers SQL_NO_DATA: not a failure.
        if (!succeeded(rc) && rc != SQL_NO_DATA) fail_statement("ODBC: the statement failed");
    }

    [[noreturn]] void fail_statement(const std::string &fallback) {
        std::string message = error_text(SQL_HANDLE_STMT, statement_.get(), fallback);
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        throw EDatabaseError(message);
    }

    std::string error_text(SQLSMALLINT type, SQLHANDLE handle, const std::string &fallback) const {
        std::string text = diagnostics(type, handle);
        return without_secret(text.empty() ? fallback : text, password_);
    }

    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const std::string &fallback) const {
        throw EDatabaseError(error_text(type, handle, fallback));
    }

    std::string password_;
    std::u16string statement_text_;  // reused for every statement
    // Freed in reverse order: the statement, then the connection, then the environment.
    Handle environment_;
    Handle connection_;
    Handle statement_;
};

}  // namespace

std::unique_ptr<Backend> open_odbc(const std::string &dsn, const std::string &user,
                                   const std::string &password) {
    return std::make_unique<OdbcBackend>(dsn, user, password);
}

}  // namespace ado
