// Writing the run's report as CSV or JSON lines, and the facts of each file it names.
#include "app/cli/report.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/cli/outputs.h"

namespace app {

namespace {

struct DigestFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

std::optional<std::string> sha256_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        EVP_DigestUpdate(context.get(), block, static_cast<std::size_t>(in.gcount()));
        if (in.eof()) break;
    }
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string lower_ascii(std::string text) {
    for (char &c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A CSV field, quoted when it holds a comma, a quote or a line end (RFC 4180).
std::string csv_field(const std::string &value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// A JSON string; the texts are UTF-8 already, so only quotes, backslashes and control characters are escaped.
std::string json_string(const std::string &value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('"');
    return quoted;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

struct Column {
    const char *name;
    std::string value;
    bool is_text;  // quoted in JSON
};

std::vector<Column> columns_of(const TableResult &table) {
    const bool counted = table.filtered_counted;
    return {
        {"file", table.file, true},
        {"size", table.size >= 0 ? std::to_string(table.size) : "", false},
        {"sha256", table.sha256, true},
        {"table", table.table, true},
        {"outcome", outcome_name(table.outcome), true},
        {"loaded", std::to_string(table.loaded), false},
        {"deleted_skipped", std::to_string(table.deleted), false},
        {"filtered", counted ? std::to_string(table.filtered) : "", false},
        {"last_record", table.last_record > 0 ? std::to_string(table.last_record) : "", false},
        {"reason", table.reason, true},
        {"renamed", table.renamed, true},
        {"indexes", table.indexes, true},
        {"stars_null", std::to_string(table.stars_null), false},
        {"bad_values_null", std::to_string(table.bad_values_null), false},
        {"seconds", seconds_text(table.seconds), false},
    };
}

}  // namespace

std::optional<ReportFormat> report_format(const std::string &path) {
    const std::string name = lower_ascii(path);
    if (ends_with(name, ".csv")) return ReportFormat::Csv;
    if (ends_with(name, ".jsonl")) return ReportFormat::JsonLines;
    return std::nullopt;
}

void add_file_facts(const std::string &path, TableResult &result) {
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return;
    result.size = static_cast<std::int64_t>(facts.st_size);
    result.sha256 = sha256_of(path).value_or("");
}

std::string report_text(ReportFormat format, const std::vector<TableResult> &tables) {
    std::string text;
    const char *separator = "";
    if (format == ReportFormat::Csv) {
        for (const Column &column : columns_of(TableResult{})) {
            text.append(separator).append(column.name);
            separator = ",";
        }
        text.push_back('\n');
    }
    for (const TableResult &table : tables) {
        separator = format == ReportFormat::Csv ? "" : "{";
        for (const Column &column : columns_of(table)) {
            text.append(separator);
            separator = ",";
            if (format == ReportFormat::Csv) {
                text.append(csv_field(column.value));
                continue;
            }
            text.append(json_string(column.name)).push_back(':');
            text.append(column.is_text ? json_string(column.value) : column.value.empty() ? "null" : column.value);
        }
        text.append(format == ReportFormat::Csv ? "\n" : "}\n");
    }
    return text;
}

bool write_report(const std::string &path, const std::vector<TableResult> &tables, std::string &error,
                  bool *replaced) {
    const std::optional<ReportFormat> format = report_format(path);
    if (!format) {
        error = path + ": a report's name ends in .csv or .jsonl";
        return false;
    }
    std::string reason;
    ReplacedFile out(path, reason);
    if (out.stream() == nullptr) {
        error = path + ": " + reason;
        return false;
    }
    const std::string text = report_text(*format, tables);
    const bool written = std::fwrite(text.data(), 1, text.size(), out.stream()) == text.size();
    if (!written || !out.commit(reason)) {
        error = path + ": cannot be written: " + (written ? reason : std::strerror(errno));
        return false;
    }
    if (replaced != nullptr) *replaced = out.replaces_a_file();
    return true;
}

}  // namespace app
