// The load workflow: inputs, connection, table preparation, record transfer.
#include "app/workflow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/identifier.h"
#include "app/prepare.h"
#include "app/split.h"
#include "app/transfer.h"
#include "dbf/dbf.h"
#include "platform/winuser.h"
#include "toolkit/text.h"

namespace app {

namespace {

constexpr const char *kCaption = "VESKAR";
constexpr int kPanelTop = 98;

void refuse(const std::string &text) { MessageBox(text.c_str(), kCaption, MB_OK); }

// Everything that can refuse the file without asking the database, run before
// anything changes the database: the texts and their order are those the
// preparation and the opening of the table would give.
std::string checked_create_statement(const std::string &name, const std::string &file_name) {
    const std::optional<std::string> description = Dbfstruct(file_name);
    std::string statement = Ora_creat_statement(name, description);
    Dbfcheck(name.c_str());
    return statement;
}

}  // namespace

std::string connection_string(const std::string &user, const std::string &password, const std::string &base) {
    return "Provider=MSDAORA.1;Password=" + ado::QuoteConnectionValue(password) +
           ";Persist Security Info=True;User ID=" + ado::QuoteConnectionValue(user) +
           ";Data Source=" + ado::QuoteConnectionValue(base);
}

ClickEnd Workflow::Button1Click() {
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
    if (!FEXIST(file_name.c_str())) {
        refuse("Нет файла " + file_name + " !");
        return ClickEnd::Refused;
    }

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

    const std::string create_statement = checked_create_statement(name, file_name);
    // Held to the end of the click: another program's load of this table fails before it drops anything.
    const std::unique_ptr<ado::TableLoadLock> load_lock = MainConnect.LockTableForLoad(name);
    if (Ora_exist(name, ADO1) == 1) {
        const int answer = MessageBox("         Уже есть такая таблица\r                 Перекрывать ???",
                                      kCaption, MB_YESNO | MB_DEFBUTTON2);
        if (answer != IDYES) return ClickEnd::NotReplaced;
        side_.repaint();
        Run_statement(ADO1, "DROP TABLE " + name);
    }
    Run_statement(ADO1, create_statement);

    Transfer(name, ADO1, side_);
    return ClickEnd::Loaded;
}

}  // namespace app
