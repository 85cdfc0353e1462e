// The journal of whole loads in the target database (veskar-cli --skip-loaded): the table VESKAR_LOADS.
#pragma once

#include <cstdint>
#include <string>

#include "app/load/load_options.h"
#include "platform/ado.h"

namespace app {

// The journal's table: one row per whole load of a file into a table.
//   FILE_NAME     the file's name without its folder (cp1251 in the statements)
//   FILE_SIZE     its size in bytes
//   SHA256        the SHA-256 of its bytes, 64 lower-case hexadecimal digits
//   TARGET_TABLE  the table it was loaded into, upper-cased
//   ROWS_LOADED   the rows sent
//   FINISHED_AT   when the load ended, UTC, as YYYY-MM-DDTHH:MM:SSZ (text: no
//                 session's date format can read it otherwise)
//   LOADED_BY     the machine and process that loaded it, and when:
//                 "HOST, process N at FINISHED_AT" (added to a journal made without it)
constexpr const char *kJournalTable = "VESKAR_LOADS";

// The journal entries of one file, read and written through `query`. The
// table is created the first time it is needed; a file counts as loaded
// into a table when an entry has its name, size and SHA-256 and that table.
class TableJournal : public LoadJournal {
public:
    TableJournal(ado::TADOQuery &query, std::string file_name, std::int64_t size, std::string sha256)
        : query_(query), file_name_(std::move(file_name)), size_(size), sha256_(std::move(sha256)) {}

    bool loaded(const std::string &table) override;
    void record(const std::string &table, std::int64_t rows, const std::string &with) override;
    std::string loaded_by() const override { return loaded_by_; }

private:
    void create_when_missing();
    void add_loaded_by_when_missing();

    ado::TADOQuery &query_;
    std::string file_name_;
    std::int64_t size_;
    std::string sha256_;
    std::string loaded_by_;
};

}  // namespace app
