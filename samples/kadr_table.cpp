// The personnel table KADR, generated record by record.
#include "samples/kadr_table.h"

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "samples/cp866_text.h"

namespace samples {

namespace {

struct FieldLayout {
    const char *name;
    char type;
    int length;
    int decimals;
};

constexpr std::array<FieldLayout, 13> kFields{{
    {"TABNOM", 'N', 6, 0},
    {"FAM", 'C', 20, 0},
    {"IMYA", 'C', 15, 0},
    {"OTCH", 'C', 20, 0},
    {"POL", 'C', 1, 0},
    {"DATAR", 'D', 8, 0},
    {"DOLZHN", 'C', 30, 0},
    {"OTDEL", 'N', 3, 0},
    {"OKLAD", 'N', 10, 2},
    {"STAVKA", 'N', 4, 2},
    {"DATAP", 'D', 8, 0},
    {"DATAU", 'D', 8, 0},
    {"PRIMECH", 'C', 300, 0},
}};

struct Person {
    const char *surname;  // the male form; a female one adds "а" to -ов, -ев, -ёв, -ин
    bool ukrainian;
};

constexpr std::array<Person, 36> kSurnames{{
    {"Иванов", false},    {"Петров", false},    {"Сидоров", false},   {"Смирнов", false},
    {"Кузнецов", false},  {"Попов", false},     {"Васильев", false},  {"Соколов", false},
    {"Михайлов", false},  {"Новиков", false},   {"Фёдоров", false},   {"Морозов", false},
    {"Волков", false},    {"Алексеев", false},  {"Лебедев", false},   {"Семёнов", false},
    {"Егоров", false},    {"Павлов", false},    {"Козлов", false},    {"Степанов", false},
    {"Никитин", false},   {"Захаров", false},   {"Зайцев", false},    {"Соловьёв", false},
    {"Шевченко", true},   {"Коваленко", true},  {"Бондаренко", true}, {"Ткаченко", true},
    {"Кравченко", true},  {"Олiйник", true},    {"Ковальчук", true},  {"Мельничук", true},
    {"Сем'янчук", true},  {"Їжакевич", true},   {"Єрмоленко", true},  {"Iваненко", true},
}};

constexpr std::array<const char *, 16> kMaleNames{
    "Иван", "Пётр", "Сергей", "Алексей", "Дмитрий", "Андрей", "Николай", "Михаил",
    "Владимир", "Олег", "Тарас", "Богдан", "Юрiй", "Василь", "Ярослав", "Остап"};
constexpr std::array<const char *, 16> kFemaleNames{
    "Анна", "Мария", "Елена", "Ольга", "Татьяна", "Наталья", "Ирина", "Светлана",
    "Мар'яна", "Оксана", "Ганна", "Олександра", "Єлизавета", "Наталiя", "Ївга", "Христина"};
constexpr std::array<const char *, 10> kFatherNames{
    "Иванов", "Петров", "Сергеев", "Алексеев", "Николаев", "Михайлов", "Владимиров", "Олегов",
    "Андреев", "Васильев"};
constexpr std::array<const char *, 14> kPositions{
    "Инженер", "Бухгалтер", "Экономист", "Главный бухгалтер", "Начальник отдела", "Слесарь 5 разряда",
    "Водитель", "Техник", "Программист", "Секретар-референт", "Кладовщик", "Мастер участка",
    "Iнженер-технолог", "Начальник цеха 2"};
constexpr std::array<const char *, 8> kNotes{
    "Переведен из цеха 3 по приказу от 12.03.1998",
    "Находится в отпуске по уходу за ребенком",
    "Совместитель; основное место работы - НИИ \"Прибор\"",
    "Член профкома",
    "Ветеран труда",
    "Працює за сумiсництвом, О'Брайен - за паспортом",
    "Награжден почетной грамотой министерства",
    "Limit: 40 hours"};

std::string female_form(const std::string &surname) {
    const std::string_view text = surname;
    if (text.ends_with("ов") || text.ends_with("ев") || text.ends_with("ёв") || text.ends_with("ин")) {
        return surname + "а";
    }
    return surname;
}

class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    bool one_in(std::uint32_t n) { return below(n) == 0; }

private:
    std::mt19937 random_;
};

std::string padded(const FieldLayout &field, std::string value) {
    const std::size_t width = static_cast<std::size_t>(field.length);
    if (value.size() > width) value.resize(width);
    if (field.type == 'N') return std::string(width - value.size(), ' ') + value;
    return value + std::string(width - value.size(), ' ');
}

std::string date_text(Generator &random, int first_year, int years) {
    const int year = first_year + static_cast<int>(random.below(static_cast<std::uint32_t>(years)));
    const int month = 1 + static_cast<int>(random.below(12));
    const int day = 1 + static_cast<int>(random.below(28));
    char text[16];  // room for any int the compiler can imagine, though years have four digits
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

std::string long_note(Generator &random) {
    std::string note;
    while (cp866(note).size() < 280) {
        if (!note.empty()) note += "; ";
        note += kNotes[random.below(kNotes.size() - 1)];
    }
    return note;
}

// The field values of record `number`, in UTF-8 for the texts.
std::vector<std::string> record_values(Generator &random, std::int64_t number) {
    const Person &person = kSurnames[random.below(kSurnames.size())];
    const bool female = random.one_in(2);
    std::string surname = female ? female_form(person.surname) : person.surname;
    std::string name = female ? kFemaleNames[random.below(kFemaleNames.size())]
                              : kMaleNames[random.below(kMaleNames.size())];
    std::string father = person.ukrainian ? std::string()
                                          : std::string(kFatherNames[random.below(kFatherNames.size())]) +
                                                (female ? "на" : "ич");

    const std::uint32_t kopecks = random.below(100);
    std::string salary = std::to_string(8000 + random.below(60000)) + "." + (kopecks < 10 ? "0" : "") +
                         std::to_string(kopecks);
    static constexpr std::array<const char *, 5> kRates{"1.00", "0.50", "0.75", "1.50", "0.25"};
    std::string rate = kRates[random.below(kRates.size())];
    std::string department = std::to_string(1 + random.below(40));
    std::string born = date_text(random, 1940, 45);
    std::string hired = date_text(random, 1975, 30);
    std::string dismissed = random.one_in(8) ? date_text(random, 2000, 8) : std::string();
    std::string note;
    if (random.one_in(6)) note = kNotes[random.below(kNotes.size())];
    if (random.one_in(25)) note = long_note(random);

    // A few kinds of empty value, spread through the table.
    switch (random.below(25)) {
    case 0: name.clear(); father.clear(); break;
    case 1: salary.clear(); break;
    case 2: born.clear(); break;
    case 3: department = "0"; rate = "0.00"; break;
    case 4: hired = "        "; break;
    default: break;
    }

    return {std::to_string(number), surname, name, father, female ? "Ж" : "М", born,
            kPositions[random.below(kPositions.size())], department, salary, rate, hired, dismissed, note};
}

void put16(char *at, int value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(char *at, std::int64_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::int64_t write_kadr(std::ostream &out, std::int64_t records, std::uint32_t seed) {
    const int header_length = 32 + 32 * static_cast<int>(kFields.size()) + 1;
    int record_length = 1;
    for (const FieldLayout &field : kFields) record_length += field.length;

    std::string header(static_cast<std::size_t>(header_length), '\0');
    header[0] = 0x03;
    header[1] = 8;  // 20 December 2008
    header[2] = 12;
    header[3] = 20;
    put32(&header[4], records);
    put16(&header[8], header_length);
    put16(&header[10], record_length);
    std::size_t at = 32;
    for (const FieldLayout &field : kFields) {
        std::memcpy(&header[at], field.name, std::strlen(field.name));
        header[at + 11] = field.type;
        header[at + 16] = static_cast<char>(field.length & 0xFF);
        header[at + 17] = static_cast<char>(field.type == 'C' ? (field.length >> 8) & 0xFF : field.decimals);
        at += 32;
    }
    header[at] = '\r';
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    Generator random(seed);
    std::int64_t deleted = 0;
    std::string row;
    for (std::int64_t number = 1; number <= records; ++number) {
        const std::vector<std::string> values = record_values(random, number);
        const bool is_deleted = random.one_in(20);
        deleted += is_deleted ? 1 : 0;
        row.assign(1, is_deleted ? '*' : ' ');
        for (std::size_t i = 0; i < kFields.size(); ++i) row += padded(kFields[i], cp866(values[i]));
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    out.put('\x1A');
    return deleted;
}

}  // namespace samples
