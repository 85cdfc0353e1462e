// The folder a load reads its table from, made the current one for a while.
#pragma once

#include <string>

namespace app {

// Makes `folder` the current directory for the object's life (nothing for an
// empty one), so the table engine finds NAME.dbf there; the previous current
// directory comes back afterwards. A folder that cannot be entered leaves
// the current one, where the file test then refuses the name.
class WorkflowFolder {
public:
    explicit WorkflowFolder(const std::string &folder);
    ~WorkflowFolder();
    WorkflowFolder(const WorkflowFolder &) = delete;
    WorkflowFolder &operator=(const WorkflowFolder &) = delete;

private:
    int previous_ = -1;
};

}  // namespace app
