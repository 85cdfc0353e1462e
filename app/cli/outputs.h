// The files veskar-cli writes (--sql, --report): never one the run reads, and
// written beside their target, renamed over it only when they are whole.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The files a run of the TABLE arguments (folders expanded) reads: each
// table file, its memo file and .cpg beside it (NAME.dbt, NAME.fpt,
// NAME.cpg, any letter case) and every index file (.ntx) of its folder.
// Those that do not exist are named all the same: a file written under
// their name would be read.
std::vector<std::string> files_read(const std::vector<std::string> &arguments);

// Whether `output` is one of `inputs`: the same device and inode, or for a
// file that does not exist yet the same resolved path.
bool same_file(const std::string &output, const std::string &input);

// The input `output` would write over; nothing when it names none of them.
std::optional<std::string> input_written_over(const std::string &output, const std::vector<std::string> &inputs);

// A file replaced whole: the text goes to a temporary file beside the target
// (through a link to the file the link names), which commit() renames over
// it; without a commit (the object gone, or the program ended by exit()) the
// temporary goes and the target stays as it was. A
// target that exists and is no regular file (a device, a pipe) is written
// itself, as nothing can be renamed over it.
class ReplacedFile {
public:
    // Opens the temporary file; on failure stream() is null and `error` says why.
    ReplacedFile(const std::string &target, std::string &error);
    ~ReplacedFile() { discard(); }
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;

    std::FILE *stream() const { return out_; }
    // Whether a regular file stood at the target before (the one commit() replaces).
    bool replaces_a_file() const { return replaces_; }
    // Flushes, syncs and closes the text and renames it over the target; false,
    // with the reason in `error`, when any of it fails (the target then stays).
    bool commit(std::string &error);
    // Removes the temporary file unless it was committed; the target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temporary_;  // empty when the target is written itself
    std::FILE *out_ = nullptr;
    bool replaces_ = false;
};

}  // namespace app
