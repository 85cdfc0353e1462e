// Column names for field names: which ones no server takes as written, and loadable names for them.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// The first field (counted from 0) whose name equals an earlier one ignoring
// ASCII letter case: every server folds or compares column names so, and
// would refuse the second column. Nothing when the names are distinct.
std::optional<std::size_t> first_repeated_name(const std::vector<std::string> &names);

// A cp866 name in ASCII letters, digits and "_": Cyrillic letters by ICAO
// Doc 9303 (the transliteration of Russian passports: Ж ZH, Х KH, Ц TS,
// Щ SHCH, Ъ IE, Ь dropped, Ю IU, Я IA, Є IE, Ї I, Ў U), the case of each
// letter kept; any other byte becomes "_".
std::string transliterated(std::string_view cp866);

// A field name read in `code_page` (an iconv name; empty or unknown to iconv:
// cp866, as it stands) and written in cp866, for transliterated: each
// character cp866 lacks becomes "?", as no letter.
std::string name_as_cp866(std::string_view bytes, const std::string &code_page);

// The field names (cp866) as column names: a plain identifier that repeats
// no earlier column ignoring letter case stays; any other becomes its
// transliteration, "F_" before it unless it starts with a letter, cut to
// `max_length` bytes (0: no limit), and "_2", "_3"... after it while it
// equals a column taken already or one of `unnamable` (upper-cased names no
// column can have on the server). The result has one name per field.
std::vector<std::string> loadable_names(const std::vector<std::string> &names, std::size_t max_length,
                                        const std::set<std::string> &unnamable = {});

// The fields whose column name differs from the field name: (field, column).
std::vector<std::pair<std::string, std::string>> renamed_fields(const std::vector<std::string> &names,
                                                                const std::vector<std::string> &columns);

}  // namespace app
