// An NTX key expression read as the parts of a database index: columns in
// order, or the first characters of one, or one upper-cased.
//
// A key is items joined by "+". An item is a field name, "@" with a digit and
// a field name (the field's first characters), "#" and a name (the program's
// own key function, which contributes nothing), or one of the functions other
// writers store: UPPER(F), DTOS(F) (a date, ordered as the date itself),
// LEFT(F,n) and SUBSTR(F,1,n) (SUBS too). Names compare as the table library
// compares them: letter case and trailing blanks do not matter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace app {

enum class KeyPartForm { Column, Prefix, Upper };

struct KeyPart {
    KeyPartForm form = KeyPartForm::Column;
    std::size_t field = 0;   // the field, counted from 0 in the table's order
    std::size_t length = 0;  // with KeyPartForm::Prefix: how many characters
};

struct KeyReading {
    std::vector<KeyPart> parts;
    // A name in the key that is no field of the table (empty when every one is).
    std::string foreign_name;
    // The first item no index part says (an expression this reading does not know); empty when none.
    std::string unsaid;
};

// The key `expression` over the fields `names` (cp866, as the file holds
// them) with their type letters `types`.
KeyReading read_key(const std::string &expression, const std::vector<std::string> &names,
                    const std::vector<char> &types);

}  // namespace app
