// SQLite's profile: the embedded database, which answers for its own keywords.
#include "platform/servers/servers.h"

#include <sqlite3.h>

namespace ado::servers {

namespace {

bool is_sqlite_keyword(std::string_view name) {
    return sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) != 0;
}

}  // namespace

const ServerProfile &sqlite() {
    static const ServerProfile profile = [] {
        ServerProfile p;
        p.kind = DialectKind::SQLite;
        p.name = "sqlite";
        p.dbms_names = {"SQLITE"};
        p.is_keyword = is_sqlite_keyword;
        p.existence_query = tab_existence_query;  // the backend provides TAB on every connection
        // A definition is transactional: readers see the old table or the new one, never none.
        p.swap = TableSwap::OneTransaction;
        p.lock = LoadLock::FileBeside;
        p.claim = Claim::LockOnly;
        p.script.begin_rows = "BEGIN";
        p.script.character_function = "char";
        p.indexes.renames_index = false;
        return p;
    }();
    return profile;
}

}  // namespace ado::servers
