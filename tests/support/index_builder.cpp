// Building index files with the project's own engine, and changing their headers, for the tests.
#include "tests/support/index_builder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "dbf/dbf.h"
#include "tests/support/child_process.h"

namespace testsupport {

namespace {

constexpr std::streamoff kKeyAt = 22;
constexpr std::size_t kKeyRoom = 257;
constexpr std::streamoff kStampSecondAt = 279 + 5;

void overwrite(const std::string &path, std::streamoff at, const std::string &bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(at);
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) throw std::runtime_error(path);
}

}  // namespace

bool build_index(const std::string &dir, const std::string &table, const std::string &index, const std::string &key) {
    ChildProcess child([&] {
        if (chdir(dir.c_str()) != 0) _exit(125);
        Dbfuse(table.c_str(), index.c_str(), key.c_str(), 0);
        Dbf_close(nullptr);
        _exit(0);
    }, std::chrono::seconds(60));
    const int status = child.wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void set_index_key(const std::string &path, const std::string &key) {
    std::string room(kKeyRoom, '\0');
    room.replace(0, key.size(), key);
    overwrite(path, kKeyAt, room);
}

void make_index_stale(const std::string &path) { overwrite(path, kStampSecondAt, std::string(1, '\x63')); }

}  // namespace testsupport
