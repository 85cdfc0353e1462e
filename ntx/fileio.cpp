// Checked file access of the index engine: every write and read of the run file and the index file.
#include <cerrno>
#include <unistd.h>

#include "ntx/ntx_internal.h"

void ntx_fail(const char *text, const char *detail, int code) {
    Hstr message = nullptr;
    STRJOIN(&message, text, detail ? detail : "", static_cast<const char *>(nullptr));
    SYSERR(message, code);
}

namespace {

[[noreturn]] void io_failure(const char *operation, const char *what, const char *file) {
    Hstr message = nullptr;
    STRJOIN(&message, operation, " - ", what, file ? file : "", static_cast<const char *>(nullptr));
    SYSERR(message, SYSERR_IO_FAILED);
}

}  // namespace

void ntx_write(int fd, const void *bytes, int count, const char *operation, const char *file) {
    const char *at = static_cast<const char *>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes makes no progress: the disk is full.
        if (written <= 0) io_failure(operation, "Ошибка записи в файл ", file);
        at += written;
        count -= static_cast<int>(written);
    }
}

int ntx_read(int fd, void *bytes, int count, const char *operation, const char *file) {
    char *at = static_cast<char *>(bytes);
    int total = 0;
    while (total < count) {
        const ssize_t got = ::read(fd, at + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) io_failure(operation, "Ошибка чтения файла ", file);
        if (got == 0) break;
        total += static_cast<int>(got);
    }
    return total;
}

long ntx_seek(int fd, long offset, int whence, const char *operation, const char *file) {
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0) io_failure(operation, "Ошибка позиционирования в файле ", file);
    return static_cast<long>(at);
}
