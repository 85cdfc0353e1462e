// Test support for the loader.
#include "tests/app/load_fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "dbf/dbf.h"

namespace apptest {

void RecordingSide::show_panel(int top, const std::string &caption) {
    panel_shown = true;
    panel_top = top;
    panel_caption = caption;
}

void RecordingSide::show_progress(int position) {
    progress_position = position;
    progress_shown = true;
    if (on_show_progress) on_show_progress();
}

void RecordingSide::move_progress(int position, std::int64_t sent, std::int64_t) {
    progress_position = position;
    positions.push_back(position);
    if (on_move_progress) on_move_progress(sent);
}

int PrintingRecorder::show(const std::string &text, const std::string &caption, unsigned flags) {
    if (flags & MB_ICONERROR) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }
    const int answer = RecorderBackend::show(text, caption, flags);
    if (on_box) on_box(boxes.back());
    return answer;
}

void LoadTest::SetUp() {
    work_.emplace("veskar-app");
    dir_ = work_->path();
    auto recorder = std::make_unique<PrintingRecorder>();
    boxes_ = recorder.get();
    winuser::install(std::move(recorder));
}

void LoadTest::TearDown() {
    // A transfer stopped by a refused statement leaves its table open.
    while (Cur_db != nullptr) Dbf_close(nullptr);
    winuser::install(nullptr);
    work_.reset();
}

void LoadTest::write_table(const std::string &name, const std::vector<testsupport::DbfField> &fields,
                           const std::vector<testsupport::DbfRecord> &records,
                           const testsupport::DbfOptions &options) {
    testsupport::write_dbf(dir_ + "/" + name + ".dbf", fields, records, options);
}

namespace {

struct Closer {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};

std::unique_ptr<sqlite3, Closer> open_db(const std::string &path) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    return std::unique_ptr<sqlite3, Closer>(db);
}

}  // namespace

std::vector<std::vector<std::string>> sqlite_rows(const std::string &path, const std::string &query) {
    auto db = open_db(path);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db.get()));
    }
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char *text = sqlite3_column_text(statement, i);
            row.emplace_back(text ? reinterpret_cast<const char *>(text) : "<NULL>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

void sqlite_exec(const std::string &path, const std::string &statement) {
    sqlite3 *raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    std::unique_ptr<sqlite3, Closer> db(raw);
    char *error = nullptr;
    if (sqlite3_exec(db.get(), statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("cannot run: " + text);
    }
}

bool file_exists(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

}  // namespace apptest
