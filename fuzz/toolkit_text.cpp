// Harness: the decimal text arithmetic and the date texts, on heap blocks of exactly the promised size.
//
// Input: a mode byte, then texts separated by "|" (each read up to a NUL).
// Mode % 3: 0 arithmetic and comparison, 1 the building blocks, 2 the dates.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "toolkit/datetime.h"
#include "toolkit/decimal.h"

namespace {

struct Block {
    explicit Block(std::size_t size, const std::string &text = "") : bytes(new char[size]) {
        std::memset(bytes.get(), 'x', size);
        std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    }
    char *get() { return bytes.get(); }
    std::unique_ptr<char[]> bytes;
};

int sign(int value) { return (value > 0) - (value < 0); }

// "-" only before a value, no leading zero but the one before a point, no trailing zero of a fraction.
bool normalised(const char *text) {
    if (*text == '\0') return true;
    if (*text == '-') ++text;
    if (text[0] == '0' ? text[1] != '.' : !(text[0] >= '1' && text[0] <= '9')) return false;
    while (*text >= '0' && *text <= '9') ++text;
    if (*text == '\0') return true;
    if (*text++ != '.' || *text == '\0') return false;
    while (*text >= '0' && *text <= '9') ++text;
    return *text == '\0' && text[-1] != '0';
}

int difference(const std::string &a, const std::string &b) {
    Block result(a.size() + b.size() + 3, a);
    const int value = szminus(result.get(), b.c_str());
    if (!normalised(result.get())) fuzz::fail("szminus gave \"" + std::string(result.get()) + "\"");
    const int expected = result.get()[0] == '-' ? -1 : static_cast<signed char>(result.get()[0]);
    if (value != expected) fuzz::fail("szminus returned another value than its text's");
    return value;
}

std::string magnitude(const std::string &text) {
    Block reduced(text.size() + 1, text);
    szsign(reduced.get());
    return reduced.get();
}

void arithmetic(const std::string &a, const std::string &b, unsigned flags) {
    const int ab = szsravn(a.c_str(), b.c_str());
    const int ba = szsravn(b.c_str(), a.c_str());
    if (sign(ab) != -sign(ba)) fuzz::fail("szsravn is not antisymmetric");
    if (szsravn(a.c_str(), a.c_str()) != 0) fuzz::fail("szsravn of a text and itself is not 0");
    if (sign(difference(a, b)) != sign(ab) || sign(difference(b, a)) != sign(ba))
        fuzz::fail("szminus and szsravn disagree");
    const std::string r = magnitude(a), m = magnitude(b);
    // The flag sets szminus uses: subtract, add, add and negate, subtract exchanged.
    static const int kFlags[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}};
    const int *chosen = kFlags[flags % 4];
    Block sum(r.size() + m.size() + 3, r);
    summi(sum.get(), m.c_str(), chosen[0], chosen[1], chosen[2]);
    if (!normalised(sum.get())) fuzz::fail("summi gave \"" + std::string(sum.get()) + "\"");
}

// szalign needs room for both texts at the length of the longer, with a point and the other's fraction.
void building_blocks(const std::string &a, const std::string &b, unsigned flags) {
    const std::string x = magnitude(a), y = magnitude(b);
    const std::size_t room = x.size() + y.size() + 3;
    Block bx(room, x), by(room, y);
    szalign(bx.get(), by.get());
    if (std::strlen(bx.get()) != std::strlen(by.get())) fuzz::fail("szalign left two lengths");
    if (flags & 1)
        szadd(bx.get(), by.get());
    else
        szsub(bx.get(), by.get());
}

std::time_t Clock_value = 0;
std::time_t fixed_clock() { return Clock_value; }

void dates(const std::string &a, const std::string &b, unsigned flags) {
    Block text(a.size() + 1 > 7 ? a.size() + 1 : 7, a);
    int day = 0, month = 0, year = 0;
    DATEPARSE(text.get(), &day, &month, &year);
    Block padded(a.size() + 1 > 7 ? a.size() + 1 : 7, a);
    DATEPAD6(padded.get());

    // Any moment of the years 1 to 9999, which the 11 and 9 bytes are for.
    const long long seconds = std::strtoll(b.c_str(), nullptr, 10) % 315537897599LL;
    Clock_value = static_cast<std::time_t>(seconds - 62135596800LL);
    std::time_t (*const system_clock)(void) = Datetime_clock;
    Datetime_clock = fixed_clock;
    Block date(11), time(9);
    DATESTR(date.get(), static_cast<int16_t>(std::atoi(a.c_str())));
    TIMESTR(time.get(), flags & 1, flags & 2);
    Datetime_clock = system_clock;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start("toolkit");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned mode = data[0];
    std::vector<std::string> texts;
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    for (std::size_t from = 0;;) {
        const std::size_t bar = rest.find('|', from);
        const std::string piece = rest.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        texts.push_back(piece.c_str());  // up to its first NUL
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    texts.resize(texts.size() < 2 ? 2 : texts.size());
    const unsigned flags = mode / 3;
    const bool normal = fuzz::run_guarded([&] {
        if (mode % 3 == 0)
            arithmetic(texts[0], texts[1], flags);
        else if (mode % 3 == 1)
            building_blocks(texts[0], texts[1], flags);
        else
            dates(texts[0], texts[1], flags);
    });
    if (!normal) fuzz::fail("a fatal error in the text arithmetic");
    return 0;
}
