// The staging and retired tables of a replace.
#include "app/load/staging.h"

#include <cstdint>
#include <cstdio>

namespace app {

namespace {

constexpr std::size_t kMaxName = 30;         // Oracle before 12.2
constexpr std::size_t kKeptCharacters = 17;  // + " " + 8 hex digits + " NEW" = 30

std::string upper_ascii(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string beside(const std::string &target, const char *word) {
    const std::string upper = upper_ascii(target);
    std::string name = upper + " " + word;
    if (name.size() <= kMaxName) return name;
    return upper.substr(0, kKeptCharacters) + " " + name_digest(upper) + " " + word;
}

}  // namespace

std::string name_digest(const std::string &text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(hash));
    return hex;
}

StagingTables staging_tables(const std::string &target) { return {beside(target, "NEW"), beside(target, "OLD")}; }

std::string quoted_name(const std::string &name) { return "\"" + name + "\""; }

std::vector<std::string> clear_left_behind(StatementSink &sink, const std::string &target,
                                           const StagingTables &tables) {
    std::vector<std::string> lines;
    if (sink.table_exists(tables.staging)) {
        sink.run("DROP TABLE " + quoted_name(tables.staging));
        lines.push_back("removed the staging table \"" + tables.staging + "\" that an interrupted load left behind");
    }
    if (sink.table_exists(tables.retired)) {
        if (sink.table_exists(target)) {
            sink.run("DROP TABLE " + quoted_name(tables.retired));
            lines.push_back("removed the old table \"" + tables.retired + "\" that an interrupted replace left behind");
        } else {
            sink.run("ALTER TABLE " + quoted_name(tables.retired) + " RENAME TO " + sink.dialect().name(target));
            lines.push_back("put the old table back from \"" + tables.retired + "\", where an interrupted replace left it");
        }
    }
    return lines;
}

void StatementSink::swap_in(const std::string &staging, const std::string &target, const std::string &retired) {
    if (!retired.empty()) run("ALTER TABLE " + target + " RENAME TO " + retired);
    run("ALTER TABLE " + staging + " RENAME TO " + target);
    if (!retired.empty()) run("DROP TABLE " + retired);
}

void drop_staging(StatementSink &sink, const StagingTables &tables) noexcept {
    try {
        sink.run("DROP TABLE " + quoted_name(tables.staging));
        sink.commit();
    } catch (...) {
        // The next load of the table removes it, with a line saying so.
    }
}

void check_definition(StatementSink &sink, const StagingTables &tables, const std::string &staging_create) {
    sink.run(staging_create);
    sink.run("DROP TABLE " + quoted_name(tables.staging));
}

void check_name_form(StatementSink &sink, const std::string &create, const std::string &target) {
    for (const std::string &statement : sink.dialect().temporary_trial(create, sink.dialect().name(target)))
        sink.run(statement);
}

}  // namespace app
