// The --encoding option of veskar-cli: the code page a table's text is read in.
#pragma once

#include <optional>
#include <string>

#include "app/cli/table_facts.h"

namespace app {

// Why `name` cannot be read through iconv; empty when it can. "auto" can.
std::string encoding_problem(const std::string &name);

// The code page of NAME.cpg beside the table file `path` (any letter case):
// its text as iconv names it ("1251" and "ANSI 1251" are cp1251, "65001" is
// utf-8, "88595" is iso-8859-5); nothing when there is no such file or it is empty.
std::optional<std::string> cpg_code_page(const std::string &path);

struct ChosenEncoding {
    std::string code_page;  // an iconv name
    std::string source;     // with auto, where it was found: "its .cpg file", "code-page byte 0xC9"; else empty
    std::string warning;    // when it is a guess or contradicts the header; may be empty
};

// The code page for reading `file`: `requested` itself, or with "auto" the
// .cpg file's, else the header's code-page byte's, else cp866 with a warning.
ChosenEncoding choose_encoding(const std::string &requested, const std::string &file,
                               const std::optional<HeaderFacts> &facts);

}  // namespace app
