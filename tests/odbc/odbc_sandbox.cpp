// The throw-away database server of the ODBC tests: its folder, its password, and rows read back through ODBC.
#include "tests/odbc/odbc_sandbox.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace odbctest {
namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Folders {
    std::string mariadb = VESKAR_ODBC_SANDBOX;
    std::string postgresql = VESKAR_POSTGRESQL_SANDBOX;
};

Folders &folders() {
    static Folders in_use;
    return in_use;
}

// The driver manager reads its ini files from these; set before any ODBC call. MariaDB's
// sandbox gives the system's data sources and drivers, PostgreSQL's the user's data sources.
void point_the_driver_manager_at(const Folders &sandboxes) {
    setenv("ODBCSYSINI", sandboxes.mariadb.c_str(), 1);
    setenv("ODBCINI", (sandboxes.postgresql + "/odbc.ini").c_str(), 1);
}

const bool environment_ready = [] {
    point_the_driver_manager_at(folders());
    return true;
}();

std::string reason_in(const std::string &dir) {
    const std::string marker = dir + "/UNAVAILABLE";
    if (std::filesystem::exists(marker)) return read_text(marker);
    if (!std::filesystem::exists(dir + "/password"))
        return "the server was not started (run the suite through ctest, which starts it)";
    return {};
}

std::string braced(const std::string &value) {
    std::string out = "{";
    for (char c : value) {
        out.push_back(c);
        if (c == '}') out.push_back('}');
    }
    return out + "}";
}

std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
        return "no diagnostics";
    return std::string(reinterpret_cast<char *>(state)) + " " + reinterpret_cast<char *>(message);
}

// A connection of the test's own, apart from the code under test.
class Connection {
public:
    explicit Connection(const std::string &dsn) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
        SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
        std::string text = "DSN=" + dsn + ";UID=" + kUser + ";PWD=" + braced(password(dsn)) + ";";
        const SQLRETURN rc = SQLDriverConnect(connection_, nullptr, reinterpret_cast<SQLCHAR *>(text.data()),
                                              SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            const std::string why = diagnostics(SQL_HANDLE_DBC, connection_);
            release();
            throw std::runtime_error("test connection to " + dsn + ": " + why);
        }
        connected_ = true;
        SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { release(); }

    void execute(const std::string &sql) {
        SQLFreeStmt(statement_, SQL_CLOSE);  // a result of the statement before, read or not
        const SQLRETURN rc = SQLExecDirect(statement_, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())),
                                           SQL_NTS);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            throw std::runtime_error("test statement " + sql + ": " + diagnostics(SQL_HANDLE_STMT, statement_));
    }

    std::vector<Row> rows() {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(statement_, &columns);
        std::vector<Row> out;
        while (SQL_SUCCEEDED(SQLFetch(statement_))) {
            Row row;
            for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(columns); ++column) {
                std::string value;
                char chunk[4096];
                SQLLEN indicator = 0;
                bool null = false;
                for (;;) {
                    const SQLRETURN rc = SQLGetData(statement_, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
                    if (rc == SQL_NO_DATA) break;
                    if (!SQL_SUCCEEDED(rc))
                        throw std::runtime_error("test fetch: " + diagnostics(SQL_HANDLE_STMT, statement_));
                    if (indicator == SQL_NULL_DATA) { null = true; break; }
                    const std::size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk))
                                                ? sizeof chunk - 1
                                                : static_cast<std::size_t>(indicator);
                    value.append(chunk, got);
                    if (rc == SQL_SUCCESS) break;
                }
                row.push_back(null ? std::nullopt : std::optional<std::string>(value));
            }
            out.push_back(std::move(row));
        }
        SQLFreeStmt(statement_, SQL_CLOSE);
        return out;
    }

private:
    void release() {
        if (statement_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, statement_);
        if (connected_) SQLDisconnect(connection_);
        if (connection_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
        statement_ = SQL_NULL_HSTMT;
        connection_ = SQL_NULL_HDBC;
        environment_ = SQL_NULL_HENV;
        connected_ = false;
    }

    SQLHENV environment_ = SQL_NULL_HENV;
    SQLHDBC connection_ = SQL_NULL_HDBC;
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    bool connected_ = false;
};

}  // namespace

void use_sandboxes(const std::string &mariadb) {
    folders() = {mariadb, mariadb + "-postgresql"};
    point_the_driver_manager_at(folders());
}

const std::string &sandbox_dir() {
    static_cast<void>(environment_ready);
    return folders().mariadb;
}

std::string unavailable_reason() { return reason_in(sandbox_dir()); }

bool is_galera(const std::string &dsn) { return dsn.rfind(kGaleraPrefix, 0) == 0; }

const std::string &galera_sandbox_dir() {
#ifdef VESKAR_GALERA_SANDBOX
    static const std::string dir = VESKAR_GALERA_SANDBOX;
#else
    static const std::string dir;
#endif
    return dir;
}

std::string galera_unavailable_reason() {
    if (galera_sandbox_dir().empty()) return "this suite was built without the cluster";
    return reason_in(galera_sandbox_dir());
}

// The cluster's data sources beside PostgreSQL's, in one file of the user's data sources.
void use_galera_data_sources() {
    if (!galera_unavailable_reason().empty()) return;
    const std::string merged = galera_sandbox_dir() + "/odbc-with-postgresql.ini";
    std::ofstream(merged, std::ios::binary) << read_text(postgresql_sandbox_dir() + "/odbc.ini") << "\n"
                                             << read_text(galera_sandbox_dir() + "/odbc.ini");
    setenv("ODBCINI", merged.c_str(), 1);
}

bool is_postgresql(const std::string &dsn) { return dsn.rfind(kPostgreSql, 0) == 0; }

const std::string &postgresql_sandbox_dir() {
    static_cast<void>(environment_ready);
    return folders().postgresql;
}

std::string postgresql_unavailable_reason() { return reason_in(postgresql_sandbox_dir()); }

std::string unavailable_reason(const std::string &dsn) {
    if (is_galera(dsn)) return galera_unavailable_reason();
    return is_postgresql(dsn) ? postgresql_unavailable_reason() : unavailable_reason();
}

const std::string &password() {
    static const std::string value = read_text(sandbox_dir() + "/password");
    return value;
}

const std::string &password(const std::string &dsn) {
    static const std::string postgresql = read_text(postgresql_sandbox_dir() + "/password");
    if (is_galera(dsn)) {
        static const std::string galera = read_text(galera_sandbox_dir() + "/password");
        return galera;
    }
    return is_postgresql(dsn) ? postgresql : password();
}

std::string client_command(const std::string &dsn) {
    if (!is_postgresql(dsn)) return "mariadb --defaults-file='" + sandbox_dir() + "/client.cnf'";
    const std::string dir = postgresql_sandbox_dir();
    // The socket's folder, under /tmp when the build tree is too deep for a socket path.
    std::string socket = dir + "/socket";
    if (std::filesystem::exists(dir + "/socket-dir")) {
        socket = read_text(dir + "/socket-dir");
        while (!socket.empty() && socket.back() == '\n') socket.pop_back();
    }
    return "PGPASSWORD='" + password(dsn) + "' psql -X -q -v ON_ERROR_STOP=1 -h '" + socket + "' -p 5432 -U " +
           kUser + " -d veskar";
}

bool in_ci() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

std::vector<Row> fetch(const std::string &dsn, const std::string &query) {
    Connection connection(dsn);
    connection.execute(query);
    return connection.rows();
}

std::vector<Row> fetch_after(const std::string &dsn, const std::vector<std::string> &setup, const std::string &query) {
    Connection connection(dsn);
    for (const std::string &statement : setup) connection.execute(statement);
    connection.execute(query);
    return connection.rows();
}

void run(const std::string &dsn, const std::string &statement) {
    Connection connection(dsn);
    connection.execute(statement);
}

std::string from_hex(const std::string &hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string user_and_password(const std::string &dsn) { return std::string(kUser) + "/" + password(dsn); }

std::string hex(const std::string &dsn, const std::string &column) {
    if (is_postgresql(dsn)) return "encode(convert_to(" + column + ",'UTF8'),'hex')";
    return "HEX(" + column + ")";
}

std::string number_type(const std::string &dsn, const std::string &size) {
    return (is_postgresql(dsn) ? "NUMERIC(" : "NUMBER(") + size + ")";
}

}  // namespace odbctest
