// The manual pages veskar-cli(1) and veskar(1) and the bash completion, made from the option rows at build time.
#include "app/cli/manual.h"

#include <sstream>
#include <string_view>

#include "app/cli/exit_status.h"
#include "app/cli/options.h"
#include "app/cli/version.h"
#include "app/window/window_text.h"

namespace app {

namespace {

// The order of the subsections under OPTIONS. cli_manual_page walks this list and picks the rows
// of each group, so a row whose group is not listed here would still be completed by bash but be
// absent from the page, and a listed group without rows would leave a bare heading.
constexpr OptionGroup kGroups[] = {OptionGroup::Input,     OptionGroup::Target, OptionGroup::Rules,
                                   OptionGroup::Migration, OptionGroup::Speed,  OptionGroup::Output};

// One line of text as roff input: backslashes and hyphens escaped, no request at its start.
std::string roff_line(std::string_view line) {
    // Takes plain text only: text that already holds roff markup would have its backslashes
    // escaped and shown. For example ".dbf-x" becomes "\&.dbf\-x".
    std::string out;
    // A dot or an apostrophe in the first column makes roff read the line as a request and drop it
    // from the text. The zero-width \& moves it off that column. Only the start of the string is
    // guarded, so a caller must pass one line at a time.
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out += "\\&";
    for (const char c : line) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare hyphen may be typeset as a typographic hyphen, and then an option copied from
            // the page would not work in a shell.
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// Plain text as roff: lines run together into filled paragraphs, a blank line
// starts the next (`paragraph` is .PP, or .IP inside an option's entry), and
// lines indented by two blanks are shown as they stand, at the paragraph's indent.
std::string roff_text(const std::string &text, const char *paragraph) {
    std::string out;
    bool literal = false;
    std::istringstream lines(text);
    // getline yields no extra empty line after a final newline, so the text may end with one or
    // not.
    for (std::string line; std::getline(lines, line);) {
        const bool indented = line.rfind("  ", 0) == 0;
        // The mode switch is written before the line itself. An empty line counts as not indented,
        // so it closes a literal block before its paragraph request: "a", "", "  b" gives a, .PP,
        // .nf, "  b" and at the end .fi.
        if (indented != literal) {
            out += indented ? ".nf\n" : ".fi\n";
            literal = indented;
        }
        out += line.empty() ? std::string(paragraph) + "\n" : roff_line(line) + "\n";
    }
    // Text such as kCliEnvironment ends inside a literal block; without this, no-fill mode would
    // be left on for whatever the caller appends.
    if (literal) out += ".fi\n";
    return out;
}

// The title goes in unescaped, so it must be valid roff already, while the text is plain and is
// escaped here.
std::string section(const char *title, const std::string &text) {
    return std::string(".SH ") + title + "\n" + roff_text(text, ".PP");
}

// The relations between rows, said under the row they concern.
std::string relations_of(const OptionRow &row) {
    // A row states a relation only from its own side, so all rows are scanned for those pointing
    // back at this one. If A excludes B, both entries say "Not with" the other. An exclusion
    // should stand on one row of the pair: on both, each name would be listed twice.
    std::vector<std::string> turned_off_by, excluded;
    for (const OptionRow &other : option_rows()) {
        // The null test must come first, as a string_view cannot be made from a null pointer. The
        // comparison is of the text, not of the pointers.
        if (other.turns_off.option != nullptr && std::string_view(other.turns_off.option) == row.name)
            turned_off_by.push_back(other.name);
        if (other.excludes != nullptr && std::string_view(other.excludes) == row.name) excluded.push_back(other.name);
    }
    if (row.excludes != nullptr) excluded.push_back(row.excludes);
    std::string text;
    if (row.turns_off.option != nullptr)
        text += std::string("Turns off ") + row.turns_off.option + ": " + row.turns_off.effect + ".\n";
    if (!turned_off_by.empty()) text += "Turned off by " + listed(turned_off_by) + ".\n";
    if (!excluded.empty()) text += "Not with " + listed(excluded) + ".\n";
    // The leading newline makes a blank line after the manual text in option_entry, which sets the
    // relations off as their own paragraph.
    return text.empty() ? "" : "\n" + text;
}

// .TP takes the one line after it as the tag, so name, alias and value must stay on a single line.
// Later paragraphs use .IP, which keeps them at the entry's indent where .PP would return to the
// margin.
std::string option_entry(const OptionRow &row) {
    std::string out = ".TP\n\\fB" + roff_line(row.name) + "\\fR";
    if (row.alias != nullptr) out += ", \\fB" + roff_line(row.alias) + "\\fR";
    // An option without a value has an empty string here, never null, since the pointer is read
    // unchecked.
    if (*row.value != '\0') out += std::string(" \\fI") + row.value + "\\fR";
    return out + "\n" + roff_text(row.manual + "\n" + relations_of(row), ".IP");
}

std::string title_header(const char *program) {
    std::string upper = program;
    // Converts ASCII letters only, independent of the locale: "veskar-cli" becomes "VESKAR-CLI",
    // escaped afterwards.
    for (char &c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return ".TH " + roff_line(upper) + " 1 \"\" \"" VESKAR_NAME " " VESKAR_VERSION "\" \"User Commands\"\n";
}

// Plain text for roff_text, as are the constants below: wrapped lines start in the first column,
// because two leading blanks would make them literal. The text starts right after the parenthesis
// to avoid an empty first line, and must not contain a closing parenthesis followed by a double
// quote, which ends the raw string.
constexpr const char *kCliDescription = R"(Loads each TABLE into a database table, as the button "OK !" of the window
veskar(1) does: the table is created from the file's fields (an existing one
is replaced only when you confirm) and every record not marked deleted is
inserted, its text turned from cp866 into the database's. The tables are
loaded in order, on one connection. After each load a line says how much
went in: "KADR: 285 records loaded, 15 deleted skipped".

TABLE is a bare name, a file path or a folder. A bare name (KADR) is KADR.dbf
of the current directory, found in any letter case, loaded into KADR; it
must be a plain identifier: a Latin letter, then Latin letters, digits, _,
$ or #.

An argument holding a "/" or ending in ".dbf" (any letter case) is a file
path: ../archive/KADR.DBF loads that file into KADR. The file's base name
without its extension must be a plain identifier, unless --table names the
table.

A folder (../archive) loads every table file in it (NAME.dbf, any letter
case; not its subfolders), in name order, each into its own table. A bare
name is a folder only when no NAME.dbf exists.

A run of several tables ends with a summary on standard output, a line per
table: "arch/KADR.dbf into KADR: loaded, 285 records, 15 deleted skipped",
or refused, not replaced, failed, interrupted or skipped, with the reason.)";

constexpr const char *kCliEnvironment = R"(The user/password pair (user/password, with the "/") comes from VESKAR_UID,
else from the setting UidDefault, else it is asked for on the terminal
without echo. It is never taken from the command line.

  VESKAR_UID       the user/password pair
  VESKAR_BASE      the data source without --base (over BaseDefault)
  XDG_CONFIG_HOME  the folder of veskar/veskar.conf (else ~/.config)
  ODBCINI          another file of the user's ODBC data sources
  ODBCSYSINI       another folder for odbc.ini and odbcinst.ini
  NO_COLOR         honoured: veskar-cli writes no colours at all)";

// The continuation lines under UidDefault need their deep indent: it keeps them in the literal
// block and aligned.
constexpr const char *kCliFiles = R"($XDG_CONFIG_HOME/veskar/veskar.conf (default ~/.config/veskar/veskar.conf),
lines Name=value:
  BaseDefault=SOURCE    the data source (VESKAR_BASE overrides it)
  UidDefault=USER/PASS  the user/password (VESKAR_UID overrides it);
                        ignored, with a warning, unless only you may
                        read the file
  AllTypes=1            as --all-types (read by veskar-cli only)

veskar.db in the current directory: the embedded database of an empty data
source.)";

constexpr const char *kCliOutput = R"(Messages are written to standard output as "CAPTION: text", errors and
warnings to standard error; a progress bar is drawn on standard error only
when it is a terminal. A file whose header names a code page other than
cp866 (for example 0xC9, cp1251) gets a warning and is loaded as cp866,
unless --encoding says otherwise. A table the library refuses gets a line
naming the field and why after its message.)";

// The two numbers in the example differ because the first counts loaded records and the second is
// a position in the file, deleted records included. --start-after takes the position.
constexpr const char *kCliSignals = R"(Ctrl-C, SIGTERM or SIGHUP during a load stops it after the statement in
flight, what was sent committed; before the load changes the database the
program ends at once. A line says what the table holds ("KADR: interrupted
after N records; the table is incomplete", "...before the load; the table
is unchanged" or "...; the table is empty"). A second signal ends at once,
counting only what is committed. The message names the last record of the
file sent ("interrupted after 152725 records, up to record 160469 of the
file"); --append --start-after 160469 loads the rest.)";

}  // namespace

std::string cli_manual_page() {
    std::string page = title_header("veskar-cli");
    page += ".SH NAME\nveskar\\-cli \\- load dBASE tables (cp866) into database tables\n";
    page += ".SH SYNOPSIS\n.B veskar\\-cli\n[\\fIOPTION\\fR]... \\fITABLE\\fR...\n";
    page += section("DESCRIPTION", kCliDescription);
    page += ".SH OPTIONS\n";
    for (OptionGroup group : kGroups) {
        page += std::string(".SS ") + group_title(group) + "\n";
        // Within a group the rows keep the order of option_rows().
        for (const OptionRow &row : option_rows())
            if (row.group == group) page += option_entry(row);
    }
    std::string turned_off;
    // The blank line after each entry gives it a paragraph of its own; otherwise roff would run
    // them together.
    for (const std::string &line : turned_off_lines(nullptr)) turned_off += line + ".\n\n";
    if (!turned_off.empty())
        page += section("WHAT TURNS WHAT OFF",
                        "Given together, the options named first turn the last one off, and the run says so in one "
                        "line on standard error:\n\n" + turned_off);
    page += section("ENVIRONMENT", kCliEnvironment);
    page += section("FILES", kCliFiles);
    page += section("OUTPUT", kCliOutput);
    page += section("SIGNALS", kCliSignals);
    page += ".SH \"EXIT STATUS\"\nOf several tables, the worst status is the run's.\n";
    // The text must be a single line, since roff_line guards only its first character.
    for (const exit_status::Meaning &meaning : exit_status::meanings())
        page += std::string(".TP\n.B ") + meaning.statuses + "\n" + roff_line(meaning.text) + "\n";
    // .BR sets its arguments alternately bold and roman with no space between, giving a bold name
    // and a roman "(1),".
    page += ".SH \"SEE ALSO\"\n.BR veskar (1),\n.BR odbcinst (1),\n.BR sqlite3 (1);\n"
            "the pages of /usr/share/doc/veskar/docs: command\\-line.md, servers.md, migrations.md\n";
    return page;
}

std::string window_manual_page() {
    std::string page = title_header("veskar");
    page += ".SH NAME\nveskar \\- the window that loads a dBASE table (cp866) into a database table\n";
    page += ".SH SYNOPSIS\n.B veskar\n[\\fIOPTION\\fR]...\n";
    page += section("DESCRIPTION", window_description());
    page += ".SH OPTIONS\n";
    for (const WindowOption &option : window_options())
        page += ".TP\n.B " + roff_line(option.name) + "\n" + roff_line(option.text) + "\n";
    page += ".SH \"SEE ALSO\"\n.BR veskar\\-cli (1)\n";
    return page;
}

// One pass over the rows fills three strings: every name and alias for words starting with a
// hyphen, a case arm for each value that can be completed, and the names whose values cannot.
std::string cli_bash_completion() {
    std::string options, with_value, choices;
    for (const OptionRow &row : option_rows()) {
        options += std::string(options.empty() ? "" : " ") + row.name;
        if (row.alias != nullptr) options += std::string(" ") + row.alias;
        if (*row.value == '\0') continue;
        const std::string branch = std::string("        ") + row.name + ") COMPREPLY=(";
        // Choices win over the value's placeholder. They are pasted between single quotes as words
        // for compgen, so they must be separated by blanks and hold no apostrophe.
        if (row.choices != nullptr) {
            choices += branch + "$(compgen -W '" + row.choices + "' -- \"$cur\")); return ;;\n";
        } else if (std::string_view(row.value) == "FILE") {
            choices += branch + "$(compgen -f -- \"$cur\")); return ;;\n";
        } else if (std::string_view(row.value) == "SOURCE") {
            // An SQLite file or an ODBC data source of unixODBC's lists.
            choices += branch + "$(compgen -f -- \"$cur\") $(compgen -W \"$(odbcinst -q -s 2>/dev/null | tr -d '[]')\" "
                                "-- \"$cur\")); return ;;\n";
        } else {
            // The names are joined into one case pattern, "--a|--b", which returns with COMPREPLY
            // empty. At least one such row must exist, because bash accepts no arm with an empty
            // pattern.
            with_value += std::string(with_value.empty() ? "" : "|") + row.name;  // a value nothing completes
        }
    }
    // The previous word is tested first, so a value is completed as a value even when it starts
    // with a hyphen. Only then come options, and last tables: -X with a leading "!" drops every
    // file that does not match the pattern, and -d adds folders.
    return "# bash completion for veskar-cli, made from its option rows.\n"
           "_veskar_cli() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n" +
           choices +
           "        " + with_value + ") return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" + options + "' -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # A table is a NAME.dbf file (any letter case) or a folder of them.\n"
           "    COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X '!*.[dD][bB][fF]' -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _veskar_cli veskar-cli\n";
}

}  // namespace app
