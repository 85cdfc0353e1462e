// Memo_find_file: the memo file beside a table, its name compared ignoring letter case.
#include <dirent.h>
#include <strings.h>

#include <cstring>

#include "dbf/memo_internal.h"
#include "toolkit/text.h"

namespace {

// Looks in `dir` for an entry that equals `name` ignoring ASCII case; copies its name into *file.
int find_ignoring_case(const char *dir, const char *name, Hstr *file) {
    DIR *listing = opendir(dir);
    if (listing == nullptr) return 0;
    int found = 0;
    for (dirent *entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, name) == 0) {
            STRCPY(file, entry->d_name);
            found = 1;
            break;
        }
    }
    closedir(listing);
    return found;
}

}  // namespace

char *Memo_find_file(const char *base, const char *extension, Hstr *file, int *found) {
    STRPLUS(file, base, extension);
    *found = FEXIST(*file);
    if (*found) return *file;

    const char *slash = std::strrchr(base, '/');
    Hstr dir = nullptr;
    Hstr name = nullptr;
    if (slash == nullptr) {
        STRCPY(&dir, ".");
        STRPLUS(&name, base, extension);
    } else {
        SUBSTR(base, &dir, 1, static_cast<int>(slash - base) + 1);
        STRPLUS(&name, slash + 1, extension);
    }
    Hstr entry = nullptr;
    if (find_ignoring_case(dir, name, &entry)) {
        if (slash == nullptr) {
            STRCPY(file, entry);
        } else {
            STRPLUS(file, dir, entry);
        }
        *found = FEXIST(*file);
    }
    STRFREEALL(&dir, &name, &entry, nullptr);
    return *file;
}
