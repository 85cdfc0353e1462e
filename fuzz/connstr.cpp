// Harness: the connection-string parser, and every value it reads written back and read again.
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "platform/ado.h"
#include "platform/ado_connstr.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start("connstr");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<ado::connstr::Entry> entries;
    try {
        entries = ado::connstr::parse(text);
    } catch (const ado::EDatabaseError &) {
        return 0;
    }
    for (const auto &entry : entries) {
        if (ado::connstr::find(entries, entry.key) != entry.value) fuzz::fail("find gave another value");
        const std::string written = "K=" + ado::connstr::quote(entry.value) + ";";
        std::vector<ado::connstr::Entry> again;
        try {
            again = ado::connstr::parse(written);
        } catch (const ado::EDatabaseError &) {
            fuzz::fail("a quoted value was refused");
        }
        if (again.size() != 1 || again[0].value != entry.value) fuzz::fail("a quoted value read back changed");
    }
    return 0;
}
