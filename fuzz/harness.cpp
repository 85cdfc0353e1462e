// The fatal guard, the working folder and the engine reset shared by the harnesses.
#include "fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "boxes/winuser.h"
#include "dbf/dbf.h"
#include "ntx/ntx.h"

namespace fuzz {
namespace {

std::jmp_buf *Fatal_target = nullptr;
std::set<int> Start_descriptors;
std::string Work_folder;

// Boxes show nothing; the "System" box of a fatal error jumps back to the guard.
class FatalToHarness : public winuser::Backend {
public:
    int show(const std::string &, const std::string &caption, unsigned flags) override {
        if (caption == "System" && Fatal_target != nullptr) std::longjmp(*Fatal_target, 1);
        return (flags & MB_YESNO) != 0 ? IDNO : IDOK;
    }
    void beep(unsigned) override {}
};

std::set<int> open_descriptors() {
    std::set<int> found;
    DIR *folder = opendir("/proc/self/fd");
    if (folder == nullptr) return found;
    const int own = dirfd(folder);
    while (dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own) found.insert(fd);
    }
    closedir(folder);
    return found;
}

std::string descriptor_target(int fd) {
    char target[512] = {0};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
}

void remove_work_folder() {
    if (Work_folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(Work_folder, ignored);
}

// A table whose opening failed before its area took it: only the registers know it.
void release_half_open_table() {
    DB *db = Cur_db;
    if (db != nullptr) {
        for (int i = 0; db->fields != nullptr && i < db->field_count; ++i) STRFREE(&db->fields[i].value);
        Heap_free(db->fields);
        STRFREE(&db->name);
        STRFREE(&db->buffer);
        M_FREE(&db->filter);
        Heap_free(db);
    }
    Cur_db = nullptr;
    if (Cur_obl != &Area0) {
        T_obl *before = &Area0;
        while (before != nullptr && before->next != Cur_obl) before = before->next;
        if (before != nullptr) before->next = Cur_obl->next;
        Heap_free(Cur_obl);
    }
    Cur_obl = Area0.table != nullptr ? &Area0 : nullptr;
    if (Cur_obl != nullptr) {
        Cur_db = Area0.table;
        Cur_fd = Area0.handle;
    }
}

// What a fatal error left too tangled to close: forgotten, its blocks left behind.
void forget_every_area() {
    Area0 = T_obl{};
    Cur_obl = nullptr;
    Cur_db = nullptr;
    Cur_fd = 0;
    Eof_flag = Bof_flag = 0;
    Cur_size = 0;
}

}  // namespace

void start(const char *name) {
    static bool started = false;
    if (started) return;
    started = true;
    winuser::install(std::make_unique<FatalToHarness>());
    std::string pattern = (std::filesystem::temp_directory_path() / ("veskar-fuzz-" + std::string(name) + "-XXXXXX"));
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) fail("no working folder");
    Work_folder = std::filesystem::canonical(pattern).string();
    std::atexit(remove_work_folder);
    Start_descriptors = open_descriptors();
}

bool run_guarded(const std::function<void()> &body) {
    std::jmp_buf here;
    std::jmp_buf *volatile outer = Fatal_target;
    Fatal_target = &here;
    if (setjmp(here) == 0) {
        body();
        Fatal_target = outer;
        return true;
    }
    Fatal_target = outer;
    return false;
}

void finish_input(bool ended_normally) {
    if (Cur_obl != nullptr && Cur_obl->table == nullptr) release_half_open_table();
    while (Cur_obl != nullptr) {
        if (!run_guarded([] { Dbf_close(nullptr); })) {
            ended_normally = false;
            forget_every_area();
        }
    }
    Dbfshowdeleted(0);
    Dbfsettest(nullptr);
    Ntxsetkeyfn(nullptr);
    // Only files of the working folder are the library's: the sanitizers open pipes of their own.
    for (int fd : open_descriptors()) {
        if (Start_descriptors.count(fd) != 0) continue;
        const std::string target = descriptor_target(fd);
        if (target.compare(0, Work_folder.size() + 1, Work_folder + "/") != 0) continue;
        if (ended_normally) fail("descriptor " + std::to_string(fd) + " left open on " + target);
        close(fd);
    }
}

void write_file(const std::string &path, const void *bytes, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) fail("cannot write " + path);
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written <= 0) fail("cannot write " + path);
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    close(fd);
}

void fail(const std::string &what) {
    std::fprintf(stderr, "fuzz harness: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
