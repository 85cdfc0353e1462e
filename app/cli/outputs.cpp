// Checking the files veskar-cli writes against those it reads, and writing them through a temporary beside them.
#include "app/cli/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "app/cli/table_facts.h"
#include "toolkit/ascii.h"

namespace app {

namespace {

// Whether `name` ends in `extension`, ignoring letter case.
bool has_extension(const std::string &name, std::string_view extension) {
    return name.size() >= extension.size() &&
           ascii_same(std::string_view(name).substr(name.size() - extension.size()), extension);
}

// The table file an argument names, as the load finds it.
std::string table_path(const std::string &argument) {
    const bool bare = argument.find('/') == std::string::npos && !has_extension(argument, ".dbf");
    return bare ? table_file(argument) : argument;
}

// The file's neighbours the load may read: its memo file and .cpg (NAME.dbt,
// NAME.fpt, NAME.cpg, any letter case) and the index files of its folder.
void add_neighbours(const std::string &file, std::vector<std::string> &read) {
    const std::filesystem::path path(file);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string stem = path.stem().string();
    constexpr std::string_view kBeside[] = {".dbt", ".fpt", ".cpg"};
    std::error_code failure;
    for (const auto &entry : std::filesystem::directory_iterator(folder, failure)) {
        const std::string name = entry.path().filename().string();
        bool read_by_the_load = has_extension(name, ".ntx");
        for (const std::string_view extension : kBeside)
            read_by_the_load = read_by_the_load || ascii_same(name, stem + std::string(extension));
        if (read_by_the_load) read.push_back(entry.path().string());
    }
    // Not there yet, they would be read once written.
    for (const std::string_view extension : kBeside)
        read.push_back((folder / (stem + std::string(extension))).string());
}

// The temporary files not yet renamed or removed: a run that ends by exit()
// (a fatal error of the table library) removes them on its way out.
std::vector<std::string> &pending_temporaries() {
    static std::vector<std::string> paths;
    return paths;
}

void remove_pending_temporaries() {
    for (const std::string &path : pending_temporaries()) unlink(path.c_str());
}

void forget_temporary(const std::string &path) { std::erase(pending_temporaries(), path); }

std::filesystem::path resolved(const std::string &path) {
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, failure);
    return failure ? absolute.lexically_normal() : canonical;
}

}  // namespace

std::vector<std::string> files_read(const std::vector<std::string> &arguments) {
    std::vector<std::string> read;
    for (const std::string &argument : arguments) {
        const std::string file = table_path(argument);
        read.push_back(file);
        add_neighbours(file, read);
    }
    return read;
}

bool same_file(const std::string &output, const std::string &input) {
    struct stat written {}, read {};
    const bool output_exists = stat(output.c_str(), &written) == 0;
    const bool input_exists = stat(input.c_str(), &read) == 0;
    if (output_exists && input_exists) return written.st_dev == read.st_dev && written.st_ino == read.st_ino;
    if (output_exists || input_exists) return false;
    return resolved(output) == resolved(input);
}

std::optional<std::string> input_written_over(const std::string &output, const std::vector<std::string> &inputs) {
    for (const std::string &input : inputs)
        if (same_file(output, input)) return input;
    return std::nullopt;
}

ReplacedFile::ReplacedFile(const std::string &target, std::string &error) : target_(resolved(target).string()) {
    struct stat existing {};
    mode_t mode = 0;
    if (stat(target_.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            out_ = std::fopen(target_.c_str(), "w");
            if (out_ == nullptr) error = std::strerror(errno);
            return;
        }
        replaces_ = true;
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::filesystem::path path(target_);
    // A hidden name of the target's own folder, so that the rename stays on one file system.
    std::string hidden(1, '.');
    hidden.append(path.filename().string()).append(".XXXXXX");
    temporary_ = (path.parent_path() / hidden).string();
    const int fd = mkstemp(temporary_.data());
    if (fd < 0) {
        error = std::strerror(errno);
        temporary_.clear();
        return;
    }
    static const int registered = std::atexit(remove_pending_temporaries);
    (void)registered;
    pending_temporaries().push_back(temporary_);
    fchmod(fd, mode);
    out_ = fdopen(fd, "w");
    if (out_ == nullptr) {
        error = std::strerror(errno);
        close(fd);
        discard();
    }
}

bool ReplacedFile::commit(std::string &error) {
    if (out_ == nullptr) return false;
    bool written = std::fflush(out_) == 0 && std::ferror(out_) == 0;
    if (written && !temporary_.empty()) written = fsync(fileno(out_)) == 0;
    int reason = errno;
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (written && !closed) reason = errno;
    if (written && closed && (temporary_.empty() || std::rename(temporary_.c_str(), target_.c_str()) == 0)) {
        forget_temporary(temporary_);
        temporary_.clear();
        return true;
    }
    if (written && closed) reason = errno;
    error = std::strerror(reason);
    discard();
    return false;
}

void ReplacedFile::discard() {
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    forget_temporary(temporary_);
    temporary_.clear();
}

}  // namespace app
