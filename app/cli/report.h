// The --report option of veskar-cli: the run's per-table results written as
// CSV (FILE.csv) or JSON lines (FILE.jsonl).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/run_summary.h"

namespace app {

enum class ReportFormat { Csv, JsonLines };

// The format a report file's name asks for (.csv or .jsonl, any letter case); nothing for another name.
std::optional<ReportFormat> report_format(const std::string &path);

// Fills the result's size and SHA-256 from the file; leaves them unset when it cannot be read.
void add_file_facts(const std::string &path, TableResult &result);

// The report's columns, in order: file, size, sha256, table, outcome, loaded,
// deleted_skipped, filtered, last_record, reason, renamed, indexes, seconds.
std::string report_text(ReportFormat format, const std::vector<TableResult> &tables);

// Writes the report whole or not at all (through a temporary file beside it);
// false, with the reason in `error`, when the file cannot be written, and an
// earlier report at `path` is then left as it was. `replaced`, when given, says
// whether an earlier file was replaced.
bool write_report(const std::string &path, const std::vector<TableResult> &tables, std::string &error,
                  bool *replaced = nullptr);

}  // namespace app
