// The code page a load reads: named, or found in a .cpg file or the header's code-page byte.
#include "app/cli/encoding.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "app/cli/text_guess.h"
#include "app/load/code_page_text.h"
#include "toolkit/hstr.h"
#include "toolkit/text.h"

namespace app {

namespace {

constexpr const char *kFallback = "cp866";
// The character data weighed for a table's code page: enough for any table's words, little to read.
constexpr std::size_t kTextWeighed = 1 << 20;

std::string lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A code page written as a Windows code-page number (as .cpg files often give it).
std::string numbered_code_page(const std::string &number) {
    if (number == "65001") return "utf-8";
    if (number == "20866") return "koi8-r";
    if (number == "21866") return "koi8-u";
    if (number.size() == 5 && number.compare(0, 4, "2859") == 0) return "iso-8859-" + number.substr(4);
    if (number.size() == 5 && number.compare(0, 4, "8859") == 0) return "iso-8859-" + number.substr(4);
    return "cp" + number;
}

// The header's name for its code page, as iconv spells it.
std::string iconv_spelling(const std::string &name) {
    if (name == "mac-roman") return "macintosh";
    if (name == "mac-latin2") return "mac-centraleurope";
    return name;
}

}  // namespace

std::string encoding_problem(const std::string &name) {
    if (name == "auto") return "";
    try {
        CodePageText probe(name);
    } catch (const std::invalid_argument &refusal) {
        return refusal.what();
    }
    return "";
}

std::optional<std::string> cpg_code_page(const std::string &path) {
    const std::size_t leaf = path.find_last_of('/') + 1;
    const std::size_t dot = path.find_last_of('.');
    const std::string wanted = (dot != std::string::npos && dot >= leaf ? path.substr(0, dot) : path) + ".cpg";
    Hstr found = nullptr;
    std::ifstream in(FFIND(wanted.c_str(), &found));
    Heap_free(found);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
    // "ANSI 1251", "OEM 866": the number says it.
    const std::size_t digits = text.find_first_of("0123456789");
    const std::string word = lower(text.substr(0, digits == std::string::npos ? text.size() : digits));
    if (digits != std::string::npos && (word == "ansi " || word == "oem " || word.empty()) &&
        text.find_first_not_of("0123456789", digits) == std::string::npos)
        return numbered_code_page(text.substr(digits));
    return text;
}

ChosenEncoding choose_encoding(const std::string &requested, const std::string &file,
                               const std::optional<HeaderFacts> &facts) {
    const std::optional<std::string> named = facts ? code_page_name(facts->code_page) : std::nullopt;
    const std::string byte = facts ? hex_byte(facts->code_page) : "";
    if (requested != "auto") {
        ChosenEncoding chosen{requested, "", ""};
        if (named && lower(*named) != lower(requested))
            chosen.warning = "the header names the code page " + *named + " (byte " + byte + "); its text is read as " +
                             requested + ", as --encoding says";
        return chosen;
    }
    std::string doubt;
    if (const std::optional<std::string> cpg = cpg_code_page(file)) {
        if (encoding_problem(*cpg).empty()) return {*cpg, "its .cpg file", ""};
        doubt = "its .cpg file names \"" + *cpg + "\", which iconv does not read; ";
    }
    const std::optional<std::string> driven = facts ? driver_code_page(facts->language_driver) : std::nullopt;
    if (!named && driven) return {*driven, "language driver " + facts->language_driver, ""};
    const std::string text = character_text(file, kTextWeighed);
    if (named && encoding_problem(iconv_spelling(*named)).empty()) {
        ChosenEncoding chosen{iconv_spelling(*named), "code-page byte " + byte,
                              doubt.empty() ? "" : doubt + "the code-page byte is taken"};
        const std::string better = clearly_better_than(text, chosen.code_page);
        if (chosen.warning.empty() && !better.empty())
            chosen.warning = "the header names the code page " + chosen.code_page + " (byte " + byte +
                             "), but its text reads as " + better + "; it is read as " + chosen.code_page +
                             " (--encoding " + better + " reads it so)";
        return chosen;
    }
    // With nothing named (or a byte naming nothing known), the text decides when it clearly can.
    if (doubt.empty() && !named) {
        const TextGuess guess = guess_code_page(text);
        const std::string unknown_byte = facts && facts->code_page != 0
                                             ? " (the code-page byte " + byte + " names no code page known here)"
                                             : "";
        if (!guess.code_page.empty()) return {guess.code_page, "its text" + unknown_byte, ""};
        // Text without letters beyond ASCII reads alike in every code page.
        if (!guess.high_bytes) return {kFallback, "", ""};
        return {kFallback, "",
                (unknown_byte.empty() ? "neither the header nor a .cpg file names a code page" : unknown_byte.substr(2, unknown_byte.size() - 3)) +
                    ", and no code page clearly reads its letters best; its text is read as " + kFallback};
    }
    if (named) {
        doubt += "the header names the code page " + *named + " (byte " + byte + "), which iconv does not read; ";
    } else if (facts && facts->code_page != 0) {
        doubt += "the header's code-page byte " + byte + " names no code page known here; ";
    } else if (doubt.empty()) {
        doubt = "neither the header nor a .cpg file names a code page; ";
    } else {
        doubt += "the header names none; ";
    }
    return {kFallback, "", doubt + "its text is read as " + kFallback};
}

}  // namespace app
