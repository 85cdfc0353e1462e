// Table text in a named code page through iconv: one conversion each way, a
// replacement character for a byte the code page does not define.
#include "app/load/code_page_text.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace app {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The conversion, or null where iconv has none.
iconv_t open_conversion(const char *to, const char *from) {
    const iconv_t conversion = iconv_open(to, from);
    return conversion == reinterpret_cast<iconv_t>(-1) ? nullptr : conversion;
}

// Converts `in` with `cd` onto the end of `out`. On a byte that cannot be
// converted: with `replace`, appends U+FFFD, skips the byte and counts it;
// without, gives -1. Otherwise gives the number of bytes replaced.
long convert(iconv_t cd, std::string_view in, std::string &out, bool replace) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state for every text
    long replaced = 0;
    char *read = const_cast<char *>(in.data());
    std::size_t read_left = in.size();
    std::size_t used = out.size();
    // Every byte of these code pages makes at most three of UTF-8, as U+FFFD does.
    out.resize(used + in.size() * 3 + 4);
    while (read_left > 0) {
        char *write = out.data() + used;
        std::size_t write_left = out.size() - used;
        const std::size_t result = iconv(cd, &read, &read_left, &write, &write_left);
        used = out.size() - write_left;
        if (result != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        if (!replace) {
            out.resize(used);
            return -1;
        }
        // EILSEQ (no character of the code page) or EINVAL (cut short at the end).
        if (out.size() - used < kReplacement.size()) out.resize(out.size() + 16);
        out.replace(used, kReplacement.size(), kReplacement);
        used += kReplacement.size();
        ++read;
        --read_left;
        ++replaced;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return replaced;
}

// Whether every printable ASCII character, the line feed and the carriage return come out as themselves.
bool keeps_ascii(iconv_t to_utf8) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const char byte = static_cast<char>(c);
        std::string out;
        if (convert(to_utf8, std::string_view(&byte, 1), out, false) != 0 || out != std::string(1, byte)) return false;
    }
    std::string out;
    return convert(to_utf8, "\r\n", out, false) == 0 && out == "\r\n";
}

}  // namespace

void CodePageText::Closer::operator()(void *conversion) const { iconv_close(static_cast<iconv_t>(conversion)); }

CodePageText::CodePageText(const std::string &name)
    : name_(name),
      to_utf8_(open_conversion("UTF-8", name.c_str())),
      from_utf8_(open_conversion(name.c_str(), "UTF-8")) {
    if (!to_utf8_ || !from_utf8_)
        throw std::invalid_argument("the code page " + name + " is not known to iconv (iconv -l lists those it knows)");
    if (!keeps_ascii(to_utf8_.get()))
        throw std::invalid_argument("the code page " + name + " does not keep ASCII as it is; tables are not written in it");
    learn_single_bytes();
}

// A byte that iconv finds cut short (EINVAL) begins a longer character, and
// one that gives nothing shifts a state; then the code page is read through
// iconv, text by text.
void CodePageText::learn_single_bytes() {
    iconv_t cd = to_utf8_.get();
    for (int byte = 0; byte < 256; ++byte) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte), converted[16];
        char *read = &in, *write = converted;
        std::size_t read_left = 1, write_left = sizeof converted;
        if (iconv(cd, &read, &read_left, &write, &write_left) == static_cast<std::size_t>(-1)) {
            if (errno != EILSEQ) {
                for (std::string &text : by_byte_) text.clear();
                return;
            }
            continue;  // no character: stays empty
        }
        if (write == converted) {  // a byte of a shift state, not a character: read by iconv
            for (std::string &text : by_byte_) text.clear();
            return;
        }
        by_byte_[byte].assign(converted, static_cast<std::size_t>(write - converted));
    }
    single_byte_ = true;
}

std::size_t CodePageText::append_utf8(std::string &out, std::string_view bytes) {
    if (!single_byte_) return static_cast<std::size_t>(convert(to_utf8_.get(), bytes, out, true));
    // Written in place, into room for four bytes of UTF-8 a byte, then cut to what was written.
    std::size_t replaced = 0;
    std::size_t end = out.size();
    out.resize(end + bytes.size() * 4);
    for (const char c : bytes) {
        const std::string &text = by_byte_[static_cast<unsigned char>(c)];
        const std::string_view character = text.empty() ? std::string_view(kReplacement) : std::string_view(text);
        replaced += text.empty() ? 1 : 0;
        if (out.size() - end < character.size()) out.resize(end + character.size() + bytes.size() * 4);
        // A character is a few bytes: copied here, not through a call.
        for (const char byte : character) out[end++] = byte;
    }
    out.resize(end);
    return replaced;
}

std::optional<std::string> CodePageText::from_utf8(std::string_view utf8) {
    std::string out;
    if (convert(from_utf8_.get(), utf8, out, false) != 0) return std::nullopt;
    return out;
}

}  // namespace app
