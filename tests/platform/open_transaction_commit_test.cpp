// A COMMIT that SQLite refuses while keeping the transaction open: rolled back and raised, and the connection goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "platform/ado.h"
#include "tests/platform/ado_test_support.h"

namespace {

using ado::EDatabaseError;

// Foreign keys checked on every connection the process opens, the backend's
// included: a deferred key still unmet at the end makes the COMMIT fail
// with the transaction left open, as SQLite documents.
int foreign_keys_on(sqlite3 *db, char **, const sqlite3_api_routines *) {
    return sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
}

class ForeignKeysOn {
public:
    ForeignKeysOn() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(foreign_keys_on)); }
    ~ForeignKeysOn() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(foreign_keys_on)); }
};

TEST(OpenTransactionCommit, ACommitRefusedWithTheTransactionOpenIsRolledBackAndRaised) {
    ForeignKeysOn checked;
    ado_test::ScratchDir dir;
    const std::string path = dir.file("keys.db");
    ado::TADOConnection connection;
    ado_test::open_file(connection, path);
    ado::TADOQuery query(connection);
    ado_test::exec(query, "CREATE TABLE PARENT (ID NUMBER(5) PRIMARY KEY)");
    ado_test::exec(query, "CREATE TABLE CHILD (PID NUMBER(5) REFERENCES PARENT(ID) DEFERRABLE INITIALLY DEFERRED)");
    ASSERT_FALSE(ado_test::has_row(query, "SELECT 1 FROM CHILD"));  // committed

    ado_test::exec(query, "INSERT INTO CHILD(PID) VALUES (7)");
    ado_test::exec(query, "INSERT INTO PARENT(ID) VALUES (1)");
    try {
        // The commit before a query, or the one the age timer made and kept for this call.
        ado_test::has_row(query, "SELECT 1 FROM PARENT");
        FAIL() << "the refused commit was not raised";
    } catch (const EDatabaseError &error) {
        EXPECT_NE(std::string(error.what()).find("FOREIGN KEY"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ado_test::count_rows(path, "CHILD"), 0);
    EXPECT_EQ(ado_test::count_rows(path, "PARENT"), 0) << "the rows of the refused transaction are gone";

    // Nothing of the refused transaction is left open: the next ones begin and commit.
    ado_test::exec(query, "INSERT INTO PARENT(ID) VALUES (2)");
    ado_test::exec(query, "INSERT INTO CHILD(PID) VALUES (2)");
    EXPECT_TRUE(ado_test::has_row(query, "SELECT 1 FROM CHILD WHERE PID=2"));
    EXPECT_EQ(ado_test::count_rows(path, "PARENT"), 1);
    EXPECT_EQ(ado_test::count_rows(path, "CHILD"), 1);
}

}  // namespace
