// Entering the folder of a table for the file work of a load.
#include "app/load/workflow_folder.h"

#include <fcntl.h>
#include <unistd.h>

namespace app {

WorkflowFolder::WorkflowFolder(const std::string &folder) {
    if (folder.empty()) return;
    previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ >= 0 && chdir(folder.c_str()) != 0) {
        close(previous_);
        previous_ = -1;
    }
}

WorkflowFolder::~WorkflowFolder() {
    if (previous_ < 0) return;
    // Nothing sensible is left to do when the old directory is gone.
    if (fchdir(previous_) != 0) {
    }
    close(previous_);
}

}  // namespace app
