// The per-table results of a run and the summary printed at its end.
#include "app/cli/run_summary.h"

#include <algorithm>
#include <cstdio>

namespace app {

const char *outcome_name(TableOutcome outcome) {
    switch (outcome) {
    case TableOutcome::Loaded: return "loaded";
    case TableOutcome::Written: return "written";
    case TableOutcome::Interrupted: return "interrupted";
    case TableOutcome::Refused: return "refused";
    case TableOutcome::NotReplaced: return "not replaced";
    case TableOutcome::Failed: return "failed";
    case TableOutcome::Skipped: return "skipped";
    }
    return "skipped";
}

void RunSummary::finish(TableResult result) {
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    tables_.push_back(std::move(result));
}

int RunSummary::worst_status() const {
    int worst = 0;
    for (const TableResult &table : tables_) worst = std::max(worst, table.status);
    return worst;
}

std::string summary_line(const TableResult &result) {
    std::string line = result.file + (result.table.empty() ? "" : " into " + result.table) + ": " +
                       outcome_name(result.outcome);
    const bool counted = result.outcome == TableOutcome::Loaded || result.outcome == TableOutcome::Written ||
                         result.outcome == TableOutcome::Interrupted;
    if (counted) {
        line += ", " + std::to_string(result.loaded) + " records";
        if (result.outcome != TableOutcome::Interrupted)
            line += ", " + std::to_string(result.deleted) + " deleted skipped";
        if (result.filtered_counted && result.outcome != TableOutcome::Interrupted)
            line += ", " + std::to_string(result.filtered) + " passed over by the filter";
        if (!result.index_counts.empty()) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, " in %.3f s", result.index_seconds);
            line += result.index_counts + seconds;
        }
    }
    if (!result.reason.empty()) line += ": " + result.reason;
    return line;
}

void RunSummary::print(std::FILE *out) const {
    // "Summary: 3 tables: 1 loaded, 1 refused, 1 not replaced", outcomes in the order of their kinds.
    std::string totals;
    for (int kind = 0; kind <= static_cast<int>(TableOutcome::Skipped); ++kind) {
        const auto outcome = static_cast<TableOutcome>(kind);
        const auto count = std::count_if(tables_.begin(), tables_.end(),
                                         [outcome](const TableResult &table) { return table.outcome == outcome; });
        if (count > 0) totals += (totals.empty() ? "" : ", ") + std::to_string(count) + " " + outcome_name(outcome);
    }
    std::fprintf(out, "Summary: %zu %s: %s\n", tables_.size(), tables_.size() == 1 ? "table" : "tables",
                 totals.c_str());
    for (const TableResult &table : tables_) std::fprintf(out, "  %s\n", summary_line(table).c_str());
    std::fflush(out);
}

}  // namespace app
