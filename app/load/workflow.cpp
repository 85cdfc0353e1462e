// The load workflow: inputs, connection, table preparation, record transfer.
#include "app/load/workflow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/load/identifier.h"
#include "app/load/prepare.h"
#include "app/load/query_statements.h"
#include "app/load/split.h"
#include "app/load/transfer.h"
#include "app/load/workflow_folder.h"
#include "dbf/dbf.h"
#include "boxes/winuser.h"
#include "toolkit/ascii.h"
#include "toolkit/text.h"

namespace app {

namespace {

constexpr const char *kCaption = "VESKAR";
constexpr int kPanelTop = 98;

void refuse(const std::string &text) { MessageBox(text.c_str(), kCaption, MB_OK); }

struct CreateStatement {
    std::string statement;
    std::vector<std::string> columns;
};

// Everything that can refuse the file without asking the database, run before
// anything changes the database: the texts and their order are those the
// preparation and the opening of the table would give.
CreateStatement checked_create_statement(const std::string &name, const std::string &target,
                                         const std::string &file_name, const LoadOptions &options) {
    const std::optional<std::string> description = Dbfstruct(file_name);
    CreateStatement create{Ora_creat_statement(target, description, options.field_types), {}};
    Dbfcheck(name.c_str());
    Check_values(name, options);
    for (const std::string &item : split_items(*description, ';')) create.columns.push_back(split_items(item, ',')[0]);
    return create;
}

bool same_columns(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!ascii_same(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace

std::string connection_string(const std::string &user, const std::string &password, const std::string &base) {
    return "Provider=MSDAORA.1;Password=" + ado::QuoteConnectionValue(password) +
           ";Persist Security Info=True;User ID=" + ado::QuoteConnectionValue(user) +
           ";Data Source=" + ado::QuoteConnectionValue(base);
}

void Check_table_file(const std::string &name, const std::string &target, const LoadOptions &options) {
    (void)checked_create_statement(name, target, name + ".dbf", options);
}

ClickEnd Workflow::Button1Click() { return Button1Click(LoadOptions{}); }

ClickEnd Workflow::Button1Click(const LoadOptions &options) {
    report_ = LoadReport{};
    const std::string name = side_.table_text();
    if (ISBLANK(name.c_str())) {
        refuse("Не задано имя таблицы !");
        return ClickEnd::Refused;
    }
    if (!is_plain_identifier(name)) {
        refuse("Неверное имя таблицы !");
        return ClickEnd::Refused;
    }
    const std::string file_name = name + ".dbf";
    bool found;
    {
        WorkflowFolder in_folder(options.folder);
        found = FEXIST(file_name.c_str());
    }
    if (!found) {
        refuse("Нет файла " + file_name + " !");
        return ClickEnd::Refused;
    }

    QueryStatements query_statements(ADO1);
    StatementSink &sink = options.sink != nullptr ? *options.sink : query_statements;
    if (options.sink == nullptr) {
        side_.show_panel(kPanelTop, "Соединение с ORACLE");
        side_.repaint();

        const std::vector<std::string> uid = split_items(side_.uid_text(), '/');
        if (uid.size() < 2) {
            refuse("Неверное имя пользователя и пароль");
            return ClickEnd::Refused;
        }
        if (MainConnect.ConnectionString.empty()) {
            MainConnect.ConnectionString = connection_string(uid[0], uid[1], side_.base_text());
            try {
                MainConnect.Open();
            } catch (...) {
                // The next press builds the string anew from the fields and opens again.
                MainConnect.ConnectionString.clear();
                throw;
            }
        }

        side_.hide_panel();
        side_.repaint();
    }

    const std::string target = options.target.empty() ? name : options.target;
    CreateStatement create;
    {
        WorkflowFolder in_folder(options.folder);
        create = checked_create_statement(name, target, file_name, options);
    }
    // Held to the end of the click: another program's load of this table fails before it drops anything.
    const std::unique_ptr<ado::TableLoadLock> load_lock =
        options.sink == nullptr ? MainConnect.LockTableForLoad(target) : nullptr;
    const bool exists = sink.table_exists(target);
    if (exists && options.append) {
        const std::optional<std::vector<std::string>> columns = sink.table_columns(target);
        if (columns && !same_columns(*columns, create.columns)) {
            report_.table_columns = *columns;
            report_.file_columns = create.columns;
            return ClickEnd::Refused;
        }
    } else {
        if (exists) {
            if (!sink.confirm_replace()) return ClickEnd::NotReplaced;
            side_.repaint();
            sink.run("DROP TABLE " + target);
        }
        sink.run(create.statement);
        sink.created(target, create.columns);
    }

    {
        WorkflowFolder in_folder(options.folder);
        Transfer(name, target, sink, side_, options, report_);
    }
    return report_.interrupted ? ClickEnd::Interrupted : ClickEnd::Loaded;
}

}  // namespace app
