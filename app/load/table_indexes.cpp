// The table's NTX indexes as indexes of the database table: which files belong, their names and statements.
#include "app/load/table_indexes.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "app/load/index_key.h"
#include "app/load/staging.h"
#include "dbf/dbf.h"
#include "dbf/descriptor.h"
#include "ntx/ntx.h"

namespace app {

namespace {

constexpr std::size_t kKeyAt = 22;      // the key expression, NUL-ended
constexpr std::size_t kKeyRoom = 257;   // up to the byte before the stamp's area
constexpr std::size_t kStampBytes = 6;  // compared; the seventh is a NUL
constexpr char kSignature = 6;

struct IndexFile {
    std::filesystem::path path;
    bool named = false;  // by --index
};

// What the header of an index file says; nothing when it is no index file.
struct IndexHeader {
    std::string key;
    std::array<unsigned char, kStampBytes> stamp{};
};

std::optional<IndexHeader> read_index_header(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, NTX_HEADER> header{};
    if (!in.read(header.data(), header.size()) || header[0] != kSignature) return std::nullopt;
    const char *key = header.data() + kKeyAt;
    const std::size_t length = strnlen(key, kKeyRoom);
    if (length == 0 || length == kKeyRoom) return std::nullopt;
    IndexHeader read;
    read.key.assign(key, length);
    std::memcpy(read.stamp.data(), header.data() + NTX_STAMP_AT, kStampBytes);
    return read;
}

std::array<unsigned char, kStampBytes> table_stamp(const Dbf_header &header) {
    return {header.year, header.month, header.day, header.minute, header.second, header.second2};
}

bool is_index_file_name(const std::string &name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char &c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".ntx";
}

// The files --index names, then the folder's own (with --indexes) that are not among them, each in name order.
std::vector<IndexFile> index_files(const LoadOptions &options) {
    std::vector<IndexFile> files;
    for (const std::string &named : options.index_files) files.push_back({named, true});
    if (!options.indexes) return files;
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(".", error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && is_index_file_name(entry.path().filename().string()))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    for (const std::filesystem::path &path : found) {
        const bool named = std::any_of(files.begin(), files.end(), [&](const IndexFile &file) {
            std::error_code ignored;
            return file.named && std::filesystem::equivalent(file.path, path, ignored);
        });
        if (!named) files.push_back({path, false});
    }
    return files;
}

// The table's name, "_" and the index file's name up to its first "." (letters
// upper-cased, what is no name character an "_"), within the server's limit:
// a longer name keeps its beginning and a digest of the whole. A name taken
// already gets the digest too.
std::string index_name(const std::string &target, const std::string &file, std::size_t limit,
                       const std::set<std::string> &taken) {
    std::string base = file.substr(0, file.find('.'));
    for (char &c : base) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!kept) c = '_';
    }
    const std::string whole = target + "_" + base;
    constexpr std::size_t kDigest = 9;  // "_" and eight digits
    const std::size_t room = limit == 0 ? whole.size() : limit;
    if (whole.size() <= room && taken.count(whole) == 0) return whole;
    std::string name = whole.substr(0, room > kDigest ? std::min(whole.size(), room - kDigest) : 0);
    name += '_';
    name += name_digest(whole + "/" + file);
    return name;
}

// The part of the index that says one key part, as `dialect` writes it; nothing where it cannot.
std::optional<std::string> written_part(const KeyPart &part, const std::string &column, const ado::Dialect &dialect) {
    const std::string name = dialect.name(column);
    switch (part.form) {
    case KeyPartForm::Column: return name;
    case KeyPartForm::Prefix: return dialect.prefix_index_part(name, part.length);
    case KeyPartForm::Upper: return dialect.upper_index_part(name);
    }
    return std::nullopt;
}

// How a line names the server: "the server (sqlite)".
std::string server_name(const ado::Dialect &dialect) {
    return std::string("the server (") + ado::dialect_name(dialect.kind()) + ")";
}

class Planner {
public:
    Planner(const LoadOptions &options, const TableStructure &table, const std::string &target,
            const std::vector<std::string> &columns, const ado::Dialect &dialect)
        : table_(table), target_(target), dialect_(dialect), stamp_(table_stamp(table.read().header)) {
        // The fields in the table's order; those that are no columns (a writer's system fields) have none.
        std::size_t next = 0;
        for (int i = 0; i < table.field_count(); ++i) {
            names_.push_back(table.field_name(i));
            types_.push_back(table.field(i).type);
            const bool column = !(options.field_types == FieldTypes::All &&
                                  Dbf_is_system_field(table.field(i).type, table.field(i).flags) != 0);
            columns_.push_back(column && next < columns.size() ? columns[next++] : std::string());
        }
    }

    // What becomes of one file; nothing for another table's index in the folder.
    std::optional<PlannedIndex> plan(const IndexFile &file) {
        PlannedIndex planned;
        IndexResult &result = planned.result;
        result.file = file.path.filename().string();
        const std::optional<IndexHeader> header = read_index_header(file.path);
        if (!header) {
            if (!file.named) return std::nullopt;
            return not_made(planned, "it cannot be read as an index file");
        }
        result.key = header->key;
        const KeyReading reading = read_key(header->key, names_, types_);
        if (!reading.foreign_name.empty()) {
            if (!file.named) return std::nullopt;
            return not_made(planned, "its key names " + reading.foreign_name + ", which is no field of the table");
        }
        if (!file.named && header->stamp != stamp_) {
            result.fate = IndexFate::PassedOver;
            result.reason = "its stamp is not the table's: it was made for another state of the table "
                            "(--index " + result.file + " makes it all the same)";
            return planned;
        }
        if (!reading.unsaid.empty())
            return not_made(planned, server_name(dialect_) + " has no index that says " + reading.unsaid);
        for (const KeyPart &part : reading.parts) {
            if (columns_[part.field].empty())
                return not_made(planned, "its key names " + names_[part.field] + ", which is no column of the table");
            const std::optional<std::string> written = written_part(part, columns_[part.field], dialect_);
            if (!written)
                return not_made(planned, server_name(dialect_) + " has no index that says " + describe(part));
            result.parts.push_back(*written);
        }
        result.fate = IndexFate::Made;
        result.name = index_name(target_, result.file, dialect_.max_identifier_length(), taken_);
        taken_.insert(result.name);
        planned.staging_name = quoted_name(staging_tables(result.name).staging);
        return planned;
    }

private:
    static PlannedIndex not_made(PlannedIndex &planned, const std::string &reason) {
        planned.result.fate = IndexFate::NotMade;
        planned.result.reason = reason;
        return planned;
    }

    std::string describe(const KeyPart &part) const {
        const std::string &name = names_[part.field];
        if (part.form == KeyPartForm::Upper) return "UPPER(" + name + ")";
        if (part.form == KeyPartForm::Prefix) return "the first " + std::to_string(part.length) + " characters of " + name;
        return name;
    }

    const TableStructure &table_;
    const std::string &target_;
    const ado::Dialect &dialect_;
    const std::array<unsigned char, kStampBytes> stamp_;
    std::vector<std::string> names_;
    std::vector<char> types_;
    std::vector<std::string> columns_;
    std::set<std::string> taken_;
};

bool renames_indexes(const ado::Dialect &dialect) { return !dialect.rename_index_statement("a", "b").empty(); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::vector<PlannedIndex> plan_indexes(const LoadOptions &options, const TableStructure &table,
                                       const std::string &target, const std::vector<std::string> &columns,
                                       const ado::Dialect &dialect) {
    std::vector<PlannedIndex> plans;
    Planner planner(options, table, target, columns, dialect);
    for (const IndexFile &file : index_files(options))
        if (std::optional<PlannedIndex> planned = planner.plan(file)) plans.push_back(std::move(*planned));
    return plans;
}

void create_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, const std::string &table, bool staging,
                    bool if_missing, const LoadOptions &options, LoadReport &report) {
    const auto start = std::chrono::steady_clock::now();
    for (PlannedIndex &plan : plans) {
        IndexResult &result = plan.result;
        if (result.fate != IndexFate::Made) continue;
        if (options.stop != nullptr && *options.stop != 0) {
            result.fate = IndexFate::NotMade;
            result.reason = "the load was stopped first";
            continue;
        }
        const std::string name = staging ? plan.staging_name : sink.dialect().name(result.name);
        try {
            sink.run(sink.dialect().index_statement(name, table, result.parts, if_missing));
            sink.commit();
        } catch (const ado::EDatabaseError &refused) {
            result.fate = IndexFate::NotMade;
            result.reason = std::string("the server refused it: ") + refused.what();
        }
    }
    report.index_seconds += seconds_since(start);
}

void rename_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, LoadReport &report) {
    const auto start = std::chrono::steady_clock::now();
    for (PlannedIndex &plan : plans) {
        if (plan.result.fate != IndexFate::Made) continue;
        try {
            sink.run(sink.dialect().rename_index_statement(plan.staging_name, sink.dialect().name(plan.result.name)));
        } catch (const ado::EDatabaseError &refused) {
            // The index is there, under the name it was built with.
            plan.result.reason = "made as " + plan.staging_name + "; the server refused its name: " + refused.what();
            plan.result.name = plan.staging_name;
        }
    }
    sink.commit();
    report.index_seconds += seconds_since(start);
}

void create_staged_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, const std::string &staged,
                           const LoadOptions &options, LoadReport &report) {
    const ado::Dialect &dialect = sink.dialect();
    if (dialect.index_names_per_table()) {
        create_indexes(sink, plans, staged, false, false, options, report);
    } else if (renames_indexes(dialect)) {
        create_indexes(sink, plans, staged, true, false, options, report);
    }
}

void finish_staged_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, const std::string &table,
                           const LoadOptions &options, LoadReport &report) {
    const ado::Dialect &dialect = sink.dialect();
    if (dialect.index_names_per_table()) return;
    if (renames_indexes(dialect)) {
        rename_indexes(sink, plans, report);
    } else {
        create_indexes(sink, plans, table, false, false, options, report);
    }
}

std::vector<IndexResult> index_results(const std::vector<PlannedIndex> &plans) {
    std::vector<IndexResult> results;
    for (const PlannedIndex &plan : plans) results.push_back(plan.result);
    return results;
}

}  // namespace app
