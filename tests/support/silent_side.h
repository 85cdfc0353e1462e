// An operator's side that shows nothing and answers with fixed texts, for the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/load/operator_side.h"

namespace testsupport {

class SilentSide : public app::OperatorSide {
public:
    SilentSide(std::string table, std::string base, std::string uid)
        : table_(std::move(table)), base_(std::move(base)), uid_(std::move(uid)) {}

    std::string table_text() override { return table_; }
    std::string base_text() override { return base_; }
    std::string uid_text() override { return uid_; }
    void show_panel(int, const std::string &) override {}
    void hide_panel() override {}
    void repaint() override {}
    void show_progress(int) override {}
    void move_progress(int, std::int64_t, std::int64_t) override {}
    void hide_progress() override {}

private:
    std::string table_, base_, uid_;
};

}  // namespace testsupport
