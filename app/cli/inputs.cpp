// Resolving the TABLE arguments of veskar-cli into a table name and the folder of its file.
#include "app/cli/inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/cli/table_facts.h"
#include "app/load/identifier.h"

namespace app {

namespace {

bool ends_with_dbf(const std::string &text) {
    if (text.size() < 4) return false;
    std::string end = text.substr(text.size() - 4);
    for (char &c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".dbf";
}

std::string temporary_area() {
    // The table engine cuts its file names at the first ".": the folder may hold none.
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir == '/' && std::strchr(tmpdir, '.') == nullptr) return tmpdir;
    return "/tmp";
}

// Links NAME.dbf in a fresh temporary folder to the file.
std::shared_ptr<StagedTable> stage(const std::string &name, const std::string &file, std::string &error) {
    std::string pattern = temporary_area() + "/veskar-cli-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary folder: " + std::string(std::strerror(errno));
        return nullptr;
    }
    const std::string link = pattern + "/" + name + ".dbf";
    std::error_code failure;
    const std::filesystem::path target = std::filesystem::absolute(file, failure);
    if (failure || symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot link the file into a temporary folder: " + std::string(std::strerror(errno));
        rmdir(pattern.c_str());
        return nullptr;
    }
    return std::make_shared<StagedTable>(pattern, link);
}

std::string lower_ascii(std::string text) {
    for (char &c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

bool is_bare_name(const std::string &argument) {
    return argument.find('/') == std::string::npos && !ends_with_dbf(argument);
}

bool is_folder(const std::string &argument) {
    std::error_code failure;
    if (!std::filesystem::is_directory(argument, failure)) return false;
    return !is_bare_name(argument) || !std::filesystem::is_regular_file(table_file(argument), failure);
}

// The table files of a folder, in name order: ignoring letter case first, then byte by byte.
std::vector<std::string> table_files_in(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code failure;
    for (const auto &entry : std::filesystem::directory_iterator(folder, failure)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind_failure;
        if (ends_with_dbf(name) && entry.is_regular_file(kind_failure)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        const std::string la = lower_ascii(a), lb = lower_ascii(b);
        return la != lb ? la < lb : a < b;
    });
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (std::string &name : names) name = prefix + name;
    return names;
}

}  // namespace

std::vector<std::string> expanded_arguments(const std::vector<std::string> &arguments) {
    std::vector<std::string> expanded;
    for (const std::string &argument : arguments) {
        const std::vector<std::string> files = is_folder(argument) ? table_files_in(argument) : std::vector<std::string>{};
        if (files.empty()) {
            expanded.push_back(argument);
        } else {
            expanded.insert(expanded.end(), files.begin(), files.end());
        }
    }
    return expanded;
}

StagedTable::~StagedTable() {
    unlink(link_.c_str());
    rmdir(folder_.c_str());
}

std::optional<CliInput> resolve_input(const std::string &argument, std::string &error, const std::string &table) {
    CliInput input;
    input.argument = argument;
    if (is_bare_name(argument)) {
        input.name = argument;
        input.file = argument + ".dbf";
        return input;
    }

    input.is_path = true;
    input.file = argument;
    std::error_code failure;
    if (std::filesystem::is_directory(argument, failure)) {
        DIR *folder = opendir(argument.c_str());
        error = folder != nullptr ? argument + ": a folder without table files (NAME.dbf)"
                                  : argument + ": the folder cannot be read: " + std::strerror(errno);
        if (folder != nullptr) closedir(folder);
        return std::nullopt;
    }
    const std::filesystem::path path(argument);
    const std::string base = path.filename().string();
    input.name = path.stem().string();
    if (!base.empty() && !is_plain_identifier(input.name) && !table.empty()) {
        input.name = table;  // the file is staged under the table's name below
    } else if (base.empty() || !is_plain_identifier(input.name)) {
        error = argument + ": the file's base name \"" + input.name +
                "\" is not a plain identifier (a Latin letter, then Latin letters, digits, _, $ or #); " +
                "--table NAME loads it into the table NAME";
        return std::nullopt;
    }
    struct stat facts {};
    if (stat(argument.c_str(), &facts) != 0) {
        error = argument + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(facts.st_mode)) {
        error = argument + ": not a regular file";
        return std::nullopt;
    }
    const int probe = open(argument.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        error = argument + ": " + std::strerror(errno);
        return std::nullopt;
    }
    close(probe);

    // The load enters the folder before the engine sees the name, so dots in it do not matter.
    if (base == input.name + ".dbf") {
        input.folder = path.parent_path().string();
        return input;
    }
    input.staged = stage(input.name, argument, error);
    if (!input.staged) return std::nullopt;
    input.folder = input.staged->folder();
    return input;
}

}  // namespace app
