// Dbffilter: the filter items, their conditions, and the record test named after a leading "*".
#include <cstring>

#include "dbf/engine.h"
#include "toolkit/cp866.h"
#include "toolkit/decimal.h"
#include "toolkit/text.h"

namespace {

int accept_every_record(const char *) { return 1; }

Dbf_record_test Record_test = accept_every_record;

enum Operator { EQUAL, NOT_EQUAL, GREATER, GREATER_EQUAL, LESS, LESS_EQUAL, CONTAINS };

// Finds the first operator of the condition: its position, its kind and its length; -1 without one.
int find_operator(const char *condition, Operator *kind, int *length) {
    for (int i = 0; condition[i] != '\0'; ++i) {
        const char c = condition[i];
        const char next = condition[i + 1];
        *length = 1;
        if (c == '!' && next == '=') {
            *kind = NOT_EQUAL;
            *length = 2;
        } else if (c == '=') {
            *kind = EQUAL;
        } else if (c == '>') {
            *kind = next == '=' ? GREATER_EQUAL : GREATER;
            if (next == '=') *length = 2;
        } else if (c == '<') {
            *kind = next == '=' ? LESS_EQUAL : LESS;
            if (next == '=') *length = 2;
        } else if (c == '{') {
            *kind = CONTAINS;
        } else {
            continue;
        }
        return i;
    }
    return -1;
}

int holds(Operator kind, int c) {
    switch (kind) {
    case EQUAL: return c == 0;
    case NOT_EQUAL: return c != 0;
    case GREATER: return c > 0;
    case GREATER_EQUAL: return c >= 0;
    case LESS: return c < 0;
    case LESS_EQUAL: return c <= 0;
    case CONTAINS: return c != 0;
    }
    return 0;
}

Field *field_named(const char *name) {
    for (int i = 0; i < Cur_db->field_count; ++i) {
        if (SZCMP(Cur_db->fields[i].name, name) == 0) return &Cur_db->fields[i];
    }
    return nullptr;
}

// Evaluates one condition (trimmed in place). A condition without an operator,
// or naming neither RECNO nor a field, leaves *outcome as it was.
void evaluate(char *condition, int *outcome) {
    ALLTRIM(condition);
    Operator kind = EQUAL;
    int length = 0;
    const int at = find_operator(condition, &kind, &length);
    if (at < 0) return;
    const char *value = condition + at + length;
    Hstr name = nullptr;
    Hstr number = nullptr;
    STRSIM(&name, at, '\0');
    std::memcpy(name, condition, static_cast<size_t>(at));

    int c = 0;
    bool known = true;
    if (SZCMP(name, "RECNO") == 0) {
        ULTOS(static_cast<uint32_t>(Cur_db->recno), &number, 9, '0');
        c = szsravn(number, value);
    } else if (Field *field = field_named(name)) {
        if (kind == EQUAL || kind == NOT_EQUAL) {
            c = field->type == 'N' ? szsravn(field->value, value) : SZCMP(field->value, value);
        } else if (kind == CONTAINS) {
            c = STRAT(field->value, value, 0);
        } else {
            c = szsravn(field->value, value);
        }
    } else {
        known = false;
    }
    if (known) *outcome = holds(kind, c);
    STRFREEALL(&name, &number, nullptr);
}

}  // namespace

int Dbffilter(void) {
    if (Cur_db == nullptr) return 0;
    Marray filter = Cur_db->filter;
    if (filter == nullptr) return 1;
    const int items = M_LEN(filter);
    if (items >= 1 && filter[1] != nullptr && filter[1][0] == '*') return Record_test(filter[1] + 1) ? 1 : 0;

    int outcome = 1;
    Marray conditions = nullptr;
    for (int i = 1; i <= items; ++i) {
        M_SPLIT(filter[i] != nullptr ? filter[i] : "", &conditions, '&');
        const int count = M_LEN(conditions);
        for (int j = 1; j <= count; ++j) {
            evaluate(conditions[j], &outcome);
            if (!outcome) break;
        }
        if (outcome) break;
    }
    M_FREE(&conditions);
    return outcome ? 1 : 0;
}

void Dbfsettest(Dbf_record_test test) { Record_test = test != nullptr ? test : accept_every_record; }
