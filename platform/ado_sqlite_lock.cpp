// The lock of a table's load for SQLite: an advisory lock on a file beside the database.
//
// The lock is an open-file-description lock (F_OFD_SETLK): it belongs to the
// open file, not to the process, so two connections of one process exclude
// each other as two programs do, and it goes with the descriptor when a
// process dies. The file is removed by its holder before it lets go; one who
// opened the file before that removal and locked it afterwards holds a file
// no longer in the folder, so a lock counts only when the name still leads to
// the locked file.
#include "platform/ado_sqlite_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolkit/ascii.h"

namespace ado {
namespace {

class FileLock final : public TableLoadLock {
public:
    FileLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~FileLock() override {
        ::unlink(path_.c_str());
        ::close(fd_);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    std::string path_;
    int fd_;
};

bool is_table_name(const std::string &name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '$' || c == '#';
        if (!plain) return false;
    }
    return true;
}

std::string upper_cased(std::string name) {
    for (char &c : name) c = ascii_upper(c);
    return name;
}

// Whole-file write lock without waiting; false when another holds it.
bool try_lock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        throw EDatabaseError(std::string("Cannot lock the file of the load: ") + std::strerror(errno));
    }
    return true;
}

bool still_named(const std::string &path, int fd) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

std::unique_ptr<TableLoadLock> lock_table_file(const std::string &database_path, const std::string &table) {
    if (!is_table_name(table)) throw EDatabaseError("Not a table name: " + table);
    const std::string path = database_path + "-" + upper_cased(table) + ".lock";
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            throw EDatabaseError("Cannot create the lock file " + path + " of the load of table " + table + ": " +
                                 std::strerror(errno));
        }
        bool locked = false;
        try {
            locked = try_lock(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (!locked) {
            ::close(fd);
            throw ETableLocked("table " + table + " is being loaded by another program");
        }
        if (still_named(path, fd)) return std::make_unique<FileLock>(path, fd);
        ::close(fd);  // its holder removed it meanwhile: take the file now named so
    }
}

}  // namespace ado
