// The file test FEXIST: an ordinary file of that name exists.
#include <sys/stat.h>

#include "toolkit/text.h"

int FEXIST(const char *name)
{
    struct stat status;
    if (name == nullptr || name[0] == '\0' || stat(name, &status) != 0)
        return 0;
    return S_ISREG(status.st_mode) ? 1 : 0;
}
