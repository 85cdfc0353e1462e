// veskar-cli's text options, run as a child process: --encoding (a named code page or auto,
// through iconv) and --exact (values as the file holds them), on small tables and real ones.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/cli_run.h"

namespace {

using apptest::CliRun;
using apptest::sqlite_rows;
using testsupport::cp866;
using Rows = std::vector<std::vector<std::string>>;

class CliText : public apptest::CliTest {
protected:
    // TEXT.dbf: one character field T holding `bytes`; the header's code-page byte as given.
    void write_text(const std::string &bytes, unsigned char code_page = 0) {
        std::string file = testsupport::build_dbf({{"T", 'C', 40}}, {{{bytes}}});
        file[29] = static_cast<char>(code_page);
        testsupport::write_file(dir_ + "/TEXT.dbf", file);
    }

    std::string loaded_text() {
        const Rows rows = sqlite_rows(db(), "SELECT T FROM TEXT");
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<no row>";
    }

    // Copies a table of the real-world collection (and its memo file) into the working folder.
    bool copy_real(const std::string &name) {
        const std::filesystem::path folder = VESKAR_REALWORLD_DIR;
        if (!std::filesystem::exists(folder / (name + ".dbf"))) return false;
        for (const char *extension : {".dbf", ".dbt", ".fpt"}) {
            if (std::filesystem::exists(folder / (name + extension)))
                std::filesystem::copy_file(folder / (name + extension), dir_ + "/" + name + extension);
        }
        return true;
    }
};

TEST_F(CliText, EncodingReadsEachCodePageIntoTheDatabaseIntact) {
    const struct {
        const char *code_page;
        const char *bytes;
        const char *text;
    } cases[] = {
        {"cp1251", "\xca\xe8\xbf\xe2\x20\xa8\xeb\xea\xe0 Limit", "Київ Ёлка Limit"},
        {"cp1252", "\x4d\xfc\x6c\x6c\x65\x72\x2c\x20\x63\x61\x66\xe9\x2c\x20\x53\x74\x72\x61\xdf\x65\x20\x80",
         "Müller, café, Straße €"},
        {"cp1250", "\xa3\xf3\x64\x9f\x2c\x20\x8e\x6c\x75\x9d\x6f\x75\xe8\x6b\xfd\x20\x6b\xf9\xf2",
         "Łódź, Žluťoučký kůň"},
        {"cp866", "\xf0\xa6\xa8\xaa\x20\x4c\x69\x6d\x69\x74", "Ёжик Limit"},
        {"cp437", "\x6e\x61\x8b\x76\x65\x20\xa5\x61\x6e\x64\xa3", "naïve Ñandú"},
        {"cp850", "\x62\x61\x69\x78\x20\x70\x65\x6e\x65\x64\x8a\x73", "baix penedès"},
        {"cp852", "\x9d\xa2\x64\xab\x2c\x20\x42\x72\x6e\x6f\x20\xa6\xd4\xa0\x72", "Łódź, Brno Žďár"},
        {"koi8-r", "\xed\xcf\xd3\xcb\xd7\xc1\x2c\x20\xb3\xcc\xcb\xc1", "Москва, Ёлка"},
        {"koi8-u", "\xeb\xc9\xa7\xd7\x2c\x20\xbd\xc1\xce\xcf\xcb", "Київ, Ґанок"},
        {"iso-8859-5", "\xbc\xde\xe1\xda\xd2\xd0\x2c\x20\xa2\xe3\xe0\xf2\xd5\xd2\xd0\xda", "Москва, Ђурђевак"},
        {"utf-8", "Київ, O'Brien €", "Київ, O'Brien €"},
        {"CP1251", "\xca\xe8\xbf\xe2", "Київ"},  // iconv's names in any letter case
    };
    for (const auto &c : cases) {
        write_text(c.bytes);
        CliRun run_ = run({"--yes", "--encoding", c.code_page, "TEXT"});
        EXPECT_EQ(run_.status, 0) << c.code_page << ": " << run_.err;
        EXPECT_EQ(loaded_text(), c.text) << c.code_page;
    }

    // A script holds the same UTF-8 text.
    write_text("\x4d\xfc\x6c\x6c\x65\x72 O'Hara");
    CliRun script = run({"--yes", "--encoding", "cp1252", "--sql", "-", "TEXT"});
    EXPECT_EQ(script.status, 0) << script.err;
    EXPECT_NE(script.out.find("INSERT INTO TEXT(T) VALUES ('Müller O''Hara');\n"), std::string::npos) << script.out;
}

TEST_F(CliText, AutoTakesTheCpgFileThenTheCodePageByteThenTheTextElseCp866WithAWarning) {
    write_text("\xca\xe8\xbf\xe2", 0xC9);
    CliRun by_byte = run({"--yes", "--encoding", "auto", "TEXT"});
    EXPECT_EQ(by_byte.status, 0) << by_byte.err;
    EXPECT_EQ(loaded_text(), "Київ");
    EXPECT_NE(by_byte.err.find("TEXT.dbf: text read as cp1251 (code-page byte 0xC9)"), std::string::npos)
        << by_byte.err;
    EXPECT_EQ(by_byte.err.find("warning"), std::string::npos) << by_byte.err;
    CliRun described = run({"--describe", "--encoding", "auto", "TEXT"});
    EXPECT_NE(described.out.find("\n  text read as        cp1251 (code-page byte 0xC9)\n"), std::string::npos)
        << described.out;

    // The .cpg file, in any letter case, names the code page the header does not.
    const struct {
        const char *cpg;
        const char *bytes;
        const char *text;
    } files[] = {
        {"ANSI 1252\r\n", "caf\xe9", "café"},
        {"1250", "\xa3\xf3\x64\x9f", "Łódź"},
        {"UTF-8\n", "Київ", "Київ"},
        {"88595", "\xbc\xde\xe1\xda\xd2\xd0", "Москва"},
        {"28595", "\xbc\xde\xe1\xda\xd2\xd0", "Москва"},
    };
    for (const auto &f : files) {
        write_text(f.bytes, 0xC9);
        testsupport::write_file(dir_ + "/TEXT.CPG", f.cpg);
        CliRun by_cpg = run({"--yes", "--encoding", "auto", "TEXT"});
        EXPECT_EQ(by_cpg.status, 0) << f.cpg << by_cpg.err;
        EXPECT_EQ(loaded_text(), f.text) << f.cpg;
        EXPECT_NE(by_cpg.err.find("(its .cpg file)"), std::string::npos) << by_cpg.err;
    }
    std::filesystem::remove(dir_ + "/TEXT.CPG");

    // Nothing names a code page: the letters each decoding makes decide, when one clearly wins.
    const struct {
        std::string bytes;
        const char *code_page;  // nullptr: none wins, cp866 with the warning
        const char *text;
    } unmarked[] = {
        {cp866("Ёжик на дороге"), "cp866", "Ёжик на дороге"},
        {"\xf2\xe5\xf1\xf2 \xca\xe8\xbf\xe2", "cp1251", "тест Київ"},
        {"BOT\xc3O S\xc3O JO\xc3O", "cp1252", "BOTÃO SÃO JOÃO"},
        {"M\x81" "ller, Stra\xe1" "e", "cp850", "Müller, Straße"},
        {"Київ, O'Brien", "utf-8", "Київ, O'Brien"},
        {"\x80", nullptr, "А"},  // one letter that cp866 and cp1251 both read as a Cyrillic one
        {"plain ASCII", "", "plain ASCII"},
    };
    for (const auto &u : unmarked) {
        write_text(u.bytes);
        CliRun guessed = run({"--yes", "--encoding", "auto", "TEXT"});
        EXPECT_EQ(guessed.status, 0) << guessed.err;
        EXPECT_EQ(loaded_text(), u.text);
        if (u.code_page == nullptr) {
            EXPECT_NE(guessed.err.find("warning: TEXT.dbf: neither the header nor a .cpg file names a code page, and "
                                       "no code page clearly reads its letters best; its text is read as cp866"),
                      std::string::npos)
                << guessed.err;
        } else if (*u.code_page == '\0') {
            EXPECT_EQ(guessed.err, "") << u.text;
        } else {
            EXPECT_NE(guessed.err.find(std::string("TEXT.dbf: text read as ") + u.code_page + " (its text)"),
                      std::string::npos)
                << guessed.err;
            EXPECT_EQ(guessed.err.find("warning"), std::string::npos) << guessed.err;
        }
    }
    // A code-page byte its text contradicts is taken, with a warning naming both.
    write_text("M\x81" "ller, Stra\xe1" "e", 0x03);
    CliRun contradicted = run({"--yes", "--encoding", "auto", "TEXT"});
    EXPECT_NE(contradicted.err.find("warning: TEXT.dbf: the header names the code page cp1252 (byte 0x03), but its "
                                    "text reads as cp850; it is read as cp1252 (--encoding cp850 reads it so)"),
              std::string::npos)
        << contradicted.err;
}

TEST_F(CliText, ANamedCodePageThatContradictsTheHeaderIsReadAsNamedWithAWarning) {
    write_text("caf\xe9", 0xC9);
    CliRun named = run({"--yes", "--encoding", "cp1252", "TEXT"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(loaded_text(), "café");
    EXPECT_NE(named.err.find("warning: TEXT.dbf: the header names the code page cp1251 (byte 0xC9); its text is "
                             "read as cp1252, as --encoding says"),
              std::string::npos)
        << named.err;
}

TEST_F(CliText, ACodePageIconvCannotReadIsRefusedBeforeTheDatabaseIsTouched) {
    write_text("x");
    const struct {
        const char *name;
        const char *error;
    } cases[] = {
        {"klingon", "--encoding: the code page klingon is not known to iconv"},
        {"utf-16", "--encoding: the code page utf-16 does not keep ASCII as it is"},
    };
    for (const auto &c : cases) {
        CliRun refused = run({"--encoding", c.name, "TEXT"});
        EXPECT_EQ(refused.status, 1) << c.name;
        EXPECT_NE(refused.err.find(c.error), std::string::npos) << refused.err;
    }
    EXPECT_FALSE(apptest::file_exists(db()));
}

TEST_F(CliText, BytesTheCodePageLacksArriveAsReplacementsWithAWarning) {
    write_text("a\x81" "b\x8d");  // no characters of cp1252
    CliRun loaded = run({"--yes", "--encoding", "cp1252", "TEXT"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded_text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_NE(loaded.err.find("warning: TEXT.dbf: 1 values held bytes that are no cp1252 characters; each such "
                              "sequence was loaded as one U+FFFD"),
              std::string::npos)
        << loaded.err;
}

TEST_F(CliText, EachUndecodableSequenceIsOneReplacementAndTheBytesAfterItStay) {
    struct Case {
        const char *code_page;
        std::string bytes, loaded;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"cp949", "AB\xA2\xE8", "AB" + fffd},  // a pair no character has, at the value's end
        {"cp949", "\xA2\xE8" "CD", fffd + "CD"},
        {"ISO-2022-CN-EXT", "A\x0E", "A" + fffd},  // a shift out that nothing follows
        {"utf-8", "a\xC0\x80" "b", "a" + fffd + "b"},  // an overlong NUL
        {"utf-8", "\xED\xA0\x80" "c", fffd + "c"},   // a surrogate
        {"utf-8", "\xF4\x90\x80\x80" "d", fffd + "d"},  // above U+10FFFF
    };
    for (const Case &c : cases) {
        std::filesystem::remove(db());
        write_text(c.bytes);
        CliRun loaded = run({"--yes", "--encoding", c.code_page, "TEXT"});
        EXPECT_EQ(loaded.status, 0) << c.code_page << loaded.err;
        EXPECT_EQ(loaded_text(), c.loaded) << c.code_page;
        EXPECT_NE(loaded.err.find("1 values held bytes that are no"), std::string::npos) << c.code_page << loaded.err;
    }
}

TEST_F(CliText, WhereComparesItsValuesInTheCodePageRead) {
    testsupport::write_dbf(dir_ + "/TEXT.dbf", {{"T", 'C', 10}},
                           {{{"\xca\xe8\xbf\xe2"}}, {{"\xcb\xfc\xe2\xb3\xe2"}}});  // Київ, Львів in cp1251
    CliRun one = run({"--yes", "--encoding", "cp1251", "--where", "T=Львів", "TEXT"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(loaded_text(), "Львів");
    CliRun lacking = run({"--yes", "--encoding", "cp1251", "--where", "T=Łódź", "TEXT"});
    EXPECT_EQ(lacking.status, 1);
    EXPECT_NE(lacking.err.find("--where: the condition holds a character that cp1251 does not have"), std::string::npos)
        << lacking.err;
}

// The window's rules and the exact ones on the same record, side by side.
TEST_F(CliText, ExactSendsValuesAsTheFileHoldsThem) {
    testsupport::write_dbf(dir_ + "/VALS.dbf",
                           {{"NAME", 'C', 12}, {"CODE", 'C', 6}, {"DOTS", 'C', 6}, {"EMPTY", 'C', 4},
                            {"SUMMA", 'N', 8, 2}, {"NONE", 'N', 5}, {"POINT", 'N', 5, 1}, {"DATR", 'D', 8},
                            {"FAM", 'C', 6}},
                           {{{"  Limit", "0", "0.0.0", "", "12.50", "", ".", "", cp866("Ёжик")}}});
    const std::string query =
        "SELECT quote(NAME), quote(CODE), quote(DOTS), quote(EMPTY), quote(SUMMA), quote(NONE), quote(POINT), "
        "quote(DATR), quote(FAM) FROM VALS";

    CliRun window_rules = run({"--yes", "VALS"});
    EXPECT_EQ(window_rules.status, 0) << window_rules.err;
    EXPECT_EQ(sqlite_rows(db(), query), (Rows{{"'Lіmіt'", "' '", "' '", "' '", "12.5", "0", "0", "NULL", "'Ёжик'"}}));

    CliRun exact = run({"--yes", "--exact", "VALS"});
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(sqlite_rows(db(), query),
              (Rows{{"'  Limit'", "'0'", "'0.0.0'", "NULL", "12.5", "NULL", "NULL", "NULL", "'Ёжик'"}}));
}

// Real tables: cp1251 by their code-page byte or named, cp850, and lone points in numbers.
TEST_F(CliText, RealTablesArriveInTheirOwnCodePage) {
    if (!copy_real("cp1251_ldid_c9") || !copy_real("ua_invoices_cp1251") || !copy_real("foxpro_f5") ||
        !copy_real("num_lone_point"))
        GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;

    CliRun by_byte = run({"--yes", "--encoding", "auto", "cp1251_ldid_c9"});
    EXPECT_EQ(by_byte.status, 0) << by_byte.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT NAME FROM cp1251_ldid_c9 WHERE RN=2"), (Rows{{"больничное"}}));

    // No code-page byte: auto reads the text as the cp1251 its letters are, the memo texts whole; so does naming it.
    for (const char *encoding : {"auto", "cp1251"}) {
        CliRun read = run({"--yes", "--all-types", "--encoding", encoding, "ua_invoices_cp1251"});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.err.find("warning"), std::string::npos) << read.err;
    }
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM ua_invoices_cp1251 WHERE VO='Г.В.Гирич'"), (Rows{{"9"}}));
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM ua_invoices_cp1251 WHERE REASON LIKE "
                                "'Документ не може бути прийнятий%'"),
              sqlite_rows(db(), "SELECT count(*) FROM ua_invoices_cp1251 WHERE REASON IS NOT NULL"));

    CliRun western = run({"--yes", "--all-types", "--encoding", "cp850", "foxpro_f5"});
    EXPECT_EQ(western.status, 0) << western.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT NOM, COG1, COMN FROM foxpro_f5 WHERE NF=1"),
              (Rows{{"joan-ramon", "ivern", "baix penedès"}}));
    // The window's rules turn its Latin i into the Ukrainian letter; --exact keeps it.
    CliRun window_rules = run({"--yes", "--all-types", "foxpro_f5"});
    EXPECT_EQ(window_rules.status, 0) << window_rules.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT COG1 FROM foxpro_f5 WHERE NF=1"), (Rows{{"іvern"}}));
    CliRun exact_latin = run({"--yes", "--all-types", "--exact", "foxpro_f5"});
    EXPECT_EQ(exact_latin.status, 0) << exact_latin.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT COG1 FROM foxpro_f5 WHERE NF=1"), (Rows{{"ivern"}}));

    // The last record holds blanks and lone points: numbers the window makes 0, --exact NULL.
    CliRun exact = run({"--yes", "--exact", "num_lone_point"});
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT quote(ID), quote(MAXDEC), quote(MINDEC) FROM num_lone_point WHERE rowid=10"),
              (Rows{{"NULL", "NULL", "NULL"}}));
}

}  // namespace
