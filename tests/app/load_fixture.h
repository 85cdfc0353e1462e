// Test support for the loader: a recording operator's side, a fresh working folder, SQLite read-back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/load/operator_side.h"
#include "boxes/winuser.h"
#include "tests/support/dbf_writer.h"

namespace apptest {

// Records what the workflow does to the operator's side.
class RecordingSide : public app::OperatorSide {
public:
    std::string table, base, uid;

    bool panel_shown = false;
    int panel_top = 200;
    std::string panel_caption = "Panel1";
    int repaints = 0;
    bool progress_shown = false;
    int progress_position = -1;
    std::vector<int> positions;  // every position set during the transfer
    std::function<void()> on_show_progress;
    std::function<void(std::int64_t sent)> on_move_progress;

    std::string table_text() override { return table; }
    std::string base_text() override { return base; }
    std::string uid_text() override { return uid; }
    void show_panel(int top, const std::string &caption) override;
    void hide_panel() override { panel_shown = false; }
    void repaint() override { ++repaints; }
    void show_progress(int position) override;
    void move_progress(int position, std::int64_t sent, std::int64_t count) override;
    void hide_progress() override { progress_shown = false; }
};

// A recorder that also prints the fatal error box as the terminal does, for death tests.
class PrintingRecorder : public winuser::RecorderBackend {
public:
    std::function<void(const Box &box)> on_box;  // called as each box is shown
    int show(const std::string &text, const std::string &caption, unsigned flags) override;
};

// Runs each test in a fresh temporary folder with the recorder answering boxes.
class LoadTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes NAME.dbf into the working folder.
    void write_table(const std::string &name, const std::vector<testsupport::DbfField> &fields,
                     const std::vector<testsupport::DbfRecord> &records,
                     const testsupport::DbfOptions &options = {});

    std::string dir_;
    PrintingRecorder *boxes_ = nullptr;

private:
    std::optional<testsupport::WorkingDirectory> work_;
};

// Rows of a query on an SQLite file, every value as text; NULL reads as "<NULL>".
std::vector<std::vector<std::string>> sqlite_rows(const std::string &path, const std::string &query);
void sqlite_exec(const std::string &path, const std::string &statement);
bool file_exists(const std::string &path);

using testsupport::cp866;

}  // namespace apptest
