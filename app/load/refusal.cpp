// The input refusals of a press and the fatal end of the others.
#include "app/load/refusal.h"

#include "app/load/identifier.h"
#include "app/load/workflow_folder.h"
#include "toolkit/hstr.h"  // SYSERR
#include "toolkit/text.h"

namespace app {

bool is_input_refusal(const Refusal &refusal) {
    return refusal.kind == RefusalKind::BlankName || refusal.kind == RefusalKind::NotIdentifier ||
           refusal.kind == RefusalKind::NoFile;
}

void end_with(const Refusal &refusal) { SYSERR(refusal.text.c_str(), refusal.code); }

std::optional<Refusal> input_refusal(const std::string &name, const std::string &folder) {
    if (ISBLANK(name.c_str())) return Refusal{RefusalKind::BlankName, "Не задано имя таблицы !"};
    if (!is_plain_identifier(name)) return Refusal{RefusalKind::NotIdentifier, "Неверное имя таблицы !"};
    const std::string file_name = name + ".dbf";
    WorkflowFolder in_folder(folder);
    if (!FEXIST(file_name.c_str())) return Refusal{RefusalKind::NoFile, "Нет файла " + file_name + " !"};
    return std::nullopt;
}

}  // namespace app
