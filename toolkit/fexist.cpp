// The file test FEXIST and FFIND, which finds a file whose name differs only in letter case.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "toolkit/ascii.h"
#include "toolkit/text.h"

namespace {

bool is_regular(const char *name) {
    struct stat status;
    return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

char *FFIND(const char *name, Hstr *found) {
    if (name == nullptr) name = "";
    STRCPY(found, name);
    struct stat status;
    if (name[0] == '\0' || stat(name, &status) == 0) return *found;

    // Tables and indexes written on DOS carry upper-case names; there names
    // ignore letter case, so the one entry that matches that way is the file.
    const char *slash = std::strrchr(name, '/');
    const char *leaf = slash != nullptr ? slash + 1 : name;
    Hstr folder = nullptr;
    if (slash == nullptr) {
        STRCPY(&folder, ".");
    } else if (slash == name) {
        STRCPY(&folder, "/");
    } else {
        SUBSTR(name, &folder, 1, static_cast<int>(slash - name));
    }
    DIR *directory = opendir(folder);
    STRFREE(&folder);
    if (directory == nullptr) return *found;

    Hstr match = nullptr;
    int matches = 0;
    while (const dirent *entry = readdir(directory)) {
        if (!ascii_same(entry->d_name, leaf)) continue;
        ++matches;
        if (slash == nullptr) {
            STRCPY(&match, entry->d_name);
        } else {
            SUBSTR(name, &match, 1, static_cast<int>(leaf - name));
            STRCAT(&match, entry->d_name);
        }
    }
    closedir(directory);
    // Two names that differ only in case and neither exact: neither is taken.
    if (matches == 1) STRCPY(found, match);
    STRFREE(&match);
    return *found;
}

int FEXIST(const char *name)
{
    if (name == nullptr || name[0] == '\0') return 0;
    if (is_regular(name)) return 1;
    Hstr found = nullptr;
    FFIND(name, &found);
    const int exists = is_regular(found) ? 1 : 0;
    STRFREE(&found);
    return exists;
}
