// Literals, upper-cased names and UTC times for the journal and the claims.
#include "app/load/journal_text.h"

#include <unistd.h>

#include <climits>
#include <ctime>

#include "platform/ado.h"

namespace app {

std::string sql_literal(const std::string &text) {
    ado::TRow row;
    // The row's own literal writer does the quoting, so it's becomes 'it''s'.
    row.AddText(text);
    std::string quoted;
    row.AppendLiterals(quoted);
    return quoted;
}

std::string upper_ascii(std::string text) {
    // Only a to z change, whatever the locale; bytes of other letters stay as they are.
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string host_name() {
    // Zero-filled and one byte longer than the size passed on, so a truncated name still ends in a
    // NUL.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "unknown host";
    return host;
}

std::string this_machine() { return host_name() + ", process " + std::to_string(getpid()); }

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // Gives 20 characters for a four-digit year, exactly the width of the claims' STARTED_AT
    // column.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace app
