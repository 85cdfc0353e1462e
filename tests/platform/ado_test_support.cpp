// Helpers of the ado suites: a scratch folder, the loader's way of running statements, a second reader.
#include "tests/platform/ado_test_support.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>

#include "platform/ado_codepage.h"

namespace ado_test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veskar-ado-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string loader_connection_string(const std::string &password, const std::string &user,
                                     const std::string &source) {
    return "Provider=MSDAORA.1;Password=" + ado::QuoteConnectionValue(password) +
           ";Persist Security Info=True;User ID=" + ado::QuoteConnectionValue(user) +
           ";Data Source=" + ado::QuoteConnectionValue(source);
}

void open_file(ado::TADOConnection &connection, const std::string &path) {
    connection.ConnectionString = loader_connection_string("secret", "scott", path);
    connection.Open();
}

void exec(ado::TADOQuery &query, const std::string &statement) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(statement);
    query.ExecSQL();
    query.Close();
}

bool has_row(ado::TADOQuery &query, const std::string &statement) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(statement);
    query.Open();
    bool found = !query.Eof();
    query.Close();
    return found;
}

std::string read_value(const std::string &path, const std::string &query) {
    sqlite3 *raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot read: ") + sqlite3_errmsg(db.get()));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_finalize);
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return "";
    if (rc != SQLITE_ROW) throw std::runtime_error(std::string("cannot read: ") + sqlite3_errmsg(db.get()));
    const unsigned char *text = sqlite3_column_text(statement, 0);
    return text != nullptr ? reinterpret_cast<const char *>(text) : "";
}

long count_rows(const std::string &path, const std::string &table) {
    return std::stol(read_value(path, "SELECT count(*) FROM " + table));
}

std::string cp1251(const std::string &utf8) { return ado::codepage::utf8_to_cp1251(utf8); }

}  // namespace ado_test
