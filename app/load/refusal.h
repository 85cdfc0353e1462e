// Why a load refuses a table before it changes the database: the kind, the
// field it concerns and the box text, carried from where it is raised to
// whoever shows it.
#pragma once

#include <optional>
#include <string>

namespace app {

enum class RefusalKind {
    BlankName,      // "Не задано имя таблицы !" (a VESKAR box; the click ends)
    NotIdentifier,  // "Неверное имя таблицы !"
    NoFile,         // "Нет файла NAME.dbf !"
    NoFields,       // "Oracreat - Отсутствует описание полей!" (fatal, as the ones below)
    BadFieldName,   // "Ora_creat - Ошибка в описании полей!"
    BadFieldType,   // "Ora_creat - Неверный тип поля!", naming the field with --all-types
    Table,          // the table library refuses the file (its own text and code)
    NotATable,      // the same, for a file whose first bytes are no table header (a text file named .dbf)
    FlagShip,       // the same, for a FlagShip table (version byte 0xFB) the library cannot read
};

struct Refusal {
    RefusalKind kind;
    std::string text;        // the box text, exactly as shown
    int code = 0;            // SYSERR's code for a fatal refusal
    int field = 0;           // the field concerned, counted from 1; 0: none
    std::string field_name{};  // its name as the table holds it (cp866), trimmed
    std::string field_type{};  // its type letter as stored, for BadFieldType ("" for none)
    bool system_field = false;  // BadFieldName: the writer's system field, which --all-types leaves out
};

// True for the refusals of the inputs, shown in a VESKAR box; the others end
// the program through SYSERR.
bool is_input_refusal(const Refusal &refusal);

// SYSERR with the refusal's text and code.
[[noreturn]] void end_with(const Refusal &refusal);

// The refusal of the inputs of a press (the table name, cp1251, and whether
// NAME.dbf exists in `folder`), in the order the press checks them; nothing
// when they pass. The user/password pair is checked later, after the panel.
std::optional<Refusal> input_refusal(const std::string &name, const std::string &folder);

}  // namespace app
