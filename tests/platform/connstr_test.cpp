// Connection strings: reading by the quoting rules and writing values that read back as themselves.
#include <gtest/gtest.h>

#include "platform/ado.h"
#include "platform/ado_connstr.h"
#include "tests/platform/ado_test_support.h"

namespace cs = ado::connstr;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries read(const std::string &text) {
    Entries entries;
    for (const cs::Entry &entry : cs::parse(text)) entries.emplace_back(entry.key, entry.value);
    return entries;
}

TEST(ConnectionString, ReadsEntriesByTheQuotingRules) {
    struct Case {
        const char *text;
        Entries expected;
    } cases[] = {
        {"", {}},
        {"Provider=MSDAORA.1", {{"Provider", "MSDAORA.1"}}},
        {"  User ID = scott ;; Data Source=;", {{"User ID", "scott"}, {"Data Source", ""}}},
        {"Password=a=b=c", {{"Password", "a=b=c"}}},
        {"Password=\"a;b\";x=1", {{"Password", "a;b"}, {"x", "1"}}},
        {"Password=\"say \"\"hi\"\"\"", {{"Password", "say \"hi\""}}},
        {"Password='it''s;\"'", {{"Password", "it's;\""}}},
        {"Password=\"  padded  \" ; x=y", {{"Password", "  padded  "}, {"x", "y"}}},
        {"Password=ab\"c", {{"Password", "ab\"c"}}},
        {"odd==key=v", {{"odd=key", "v"}}},
    };
    for (const Case &c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(ConnectionString, FindIgnoresTheCaseOfKeys) {
    std::vector<cs::Entry> entries = cs::parse("data source=x.db;PASSWORD=p");
    EXPECT_EQ(cs::find(entries, "Data Source"), "x.db");
    EXPECT_EQ(cs::find(entries, "Password"), "p");
    EXPECT_EQ(cs::find(entries, "User ID"), std::nullopt);
}

TEST(ConnectionString, MalformedStringsAreRefusedWithoutQuotingThem) {
    const char *cases[] = {
        "Password=\"hunter2;Data Source=x.db",   // quote never closed
        "Password=\"hunter2\"x;Data Source=x.db",  // text after the closing quote
        "Password=hunter2;hunter2",               // an entry without "="
        "=hunter2",                               // no key
        "Password=hunter2;password=hunter2",       // a key given twice
        "hunter2=1;hunter2=2",
    };
    for (const char *text : cases) {
        try {
            cs::parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ado::EDatabaseError &error) {
            EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
        }
    }
}

TEST(ConnectionString, QuotedValuesReadBackAsTyped) {
    struct Case {
        const char *value;
        const char *written;
    } cases[] = {
        {"tiger", "tiger"},
        {"", ""},
        {"ti ger", "ti ger"},
        {"a;b", "\"a;b\""},
        {"a=b", "\"a=b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"it's", "\"it's\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"\"", "\"\"\"\""},
        {"x;Provider=other;Data Source=evil", "\"x;Provider=other;Data Source=evil\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ado::QuoteConnectionValue(c.value), c.written) << c.value;
        std::string text = ado_test::loader_connection_string(c.value, c.value, "k.db");
        Entries expected = {{"Provider", "MSDAORA.1"},
                            {"Password", c.value},
                            {"Persist Security Info", "True"},
                            {"User ID", c.value},
                            {"Data Source", "k.db"}};
        EXPECT_EQ(read(text), expected) << text;
    }
}

}  // namespace
