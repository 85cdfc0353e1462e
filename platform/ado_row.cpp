// The values of one row to insert (TRow) and the literal statement they stand for.
#include "platform/ado.h"

namespace ado {

void TRow::AppendLiterals(std::string &statement) const {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i > 0) statement += ',';
        const std::string_view text = TextOf(i);
        switch (values_[i].kind) {
        case Kind::Null:
            statement += "NULL";
            break;
        case Kind::Number:
        case Kind::Literal:
            statement += text;
            break;
        case Kind::Text: {
            statement += '\'';
            std::size_t start = 0;
            for (std::size_t quote = text.find('\''); quote != std::string_view::npos; quote = text.find('\'', start)) {
                statement.append(text.substr(start, quote + 1 - start));
                statement += '\'';
                start = quote + 1;
            }
            statement.append(text.substr(start));
            statement += '\'';
            break;
        }
        }
    }
}

std::string LiteralInsert(std::string_view prefix, const TRow &row) {
    std::string statement(prefix);
    row.AppendLiterals(statement);
    statement += ')';
    return statement;
}

}  // namespace ado
