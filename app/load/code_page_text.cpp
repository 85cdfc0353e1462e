// Table text in a named code page through iconv: one conversion each way, one
// replacement character for each sequence the code page does not define.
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

// Converts all of `in` with `cd` from the initial shift state onto the end of
// `out`; false when iconv refuses any of it (what it converted is appended).
bool convert_whole(iconv_t cd, std::string_view in, std::string &out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *read = const_cast<char *>(in.data());
    std::size_t read_left = in.size();
    std::size_t used = out.size();
    out.resize(used + in.size() * 4 + 16);
    for (;;) {
        char *write = out.data() + used;
        std::size_t write_left = out.size() - used;
        const std::size_t result = read_left == 0 ? iconv(cd, nullptr, nullptr, &write, &write_left)
                                                  : iconv(cd, &read, &read_left, &write, &write_left);
        used = out.size() - write_left;
        if (result == static_cast<std::size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        out.resize(used);
        if (result == static_cast<std::size_t>(-1)) return false;
        if (read_left == 0) return true;
    }
}

// A stateful code page's bytes back to its initial shift state, where it needs them.
void append_return_to_initial_state(iconv_t cd, std::string &out) {
    char buffer[64];
    char *write = buffer;
    std::size_t write_left = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &write, &write_left) != static_cast<std::size_t>(-1))
        out.append(buffer, static_cast<std::size_t>(write - buffer));
}

// How many bytes from `at` make the undecodable sequence iconv stopped on:
// the shortest start that iconv refuses (rather than finding it cut short),
// without a last byte that is ASCII, which begins the next character instead.
std::size_t undecodable_length(iconv_t cd, std::string_view in, std::size_t at) {
    for (std::size_t length = 1; at + length <= in.size(); ++length) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *read = const_cast<char *>(in.data() + at);
        std::size_t read_left = length;
        char buffer[64];
        char *write = buffer;
        std::size_t write_left = sizeof buffer;
        const std::size_t result = iconv(cd, &read, &read_left, &write, &write_left);
        if (result != static_cast<std::size_t>(-1) && read_left == 0 && write != buffer) return 1;
        if (result == static_cast<std::size_t>(-1) && errno == EINVAL) continue;
        const bool last_is_ascii = static_cast<unsigned char>(in[at + length - 1]) < 0x80;
        return length > 1 && last_is_ascii ? length - 1 : length;
    }
    return in.size() - at;  // cut short by the end
}

// `in` as UTF-8 under the rules of RFC 3629: an overlong form, a surrogate, a
// code point above U+10FFFF, a stray continuation byte or a sequence cut short
// is undecodable. Each undecodable sequence (its first byte and the
// continuation bytes it claims) becomes one U+FFFD; gives how many did.
long checked_utf8(std::string_view in, std::string &out) {
    long replaced = 0;
    for (std::size_t at = 0; at < in.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
        const unsigned char lead = byte(at);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        // The length a lead byte claims, five and six in the old forms; FE and FF claim none.
        const std::size_t claimed = lead >= 0xFE ? 1 : lead >= 0xFC ? 6 : lead >= 0xF8 ? 5 : lead >= 0xF0 ? 4
                                  : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::size_t length = 1;
        char32_t code = lead & (0x7F >> claimed);
        while (length < claimed && at + length < in.size() && (byte(at + length) & 0xC0) == 0x80)
            code = (code << 6) | (byte(at + length++) & 0x3F);
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool valid = claimed >= 2 && claimed <= 4 && length == claimed &&
                           code >= kSmallest[claimed] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            out.append(in, at, length);
        } else {
            out += kReplacement;
            ++replaced;
        }
        at += length;
    }
    return replaced;
}

// Converts `in` with `cd` onto the end of `out`. On a sequence that cannot be
// converted: with `replace`, appends one U+FFFD for it, goes on after it and
// counts it; without, gives -1. Otherwise gives the number of sequences
// replaced. iconv may stop at the start of a bad sequence or after it: the
// text since the last stop is converted once more alone to tell which.
long convert(iconv_t cd, std::string_view in, std::string &out, bool replace) {
    long replaced = 0;
    std::size_t at = 0;
    while (at < in.size()) {
        const std::size_t out_before = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state for every piece
        char *read = const_cast<char *>(in.data() + at);
        std::size_t read_left = in.size() - at;
        std::size_t used = out.size();
        out.resize(used + read_left * 4 + 16);
        std::size_t result;
        for (;;) {
            char *write = out.data() + used;
            std::size_t write_left = out.size() - used;
            result = iconv(cd, &read, &read_left, &write, &write_left);
            used = out.size() - write_left;
            if (result != static_cast<std::size_t>(-1) || errno != E2BIG) break;
            out.resize(out.size() * 2 + 16);
        }
        const int failure = errno;
        out.resize(used);
        const std::size_t stop = static_cast<std::size_t>(read - in.data());
        if (result != static_cast<std::size_t>(-1)) {
            append_return_to_initial_state(cd, out);
            return replaced;
        }
        if (!replace) return -1;
        // Whether iconv stopped after the bad sequence: the piece before its stop does not convert alone.
        std::string piece;
        const bool stopped_before = convert_whole(cd, in.substr(at, stop - at), piece);
        if (stopped_before) {
            out.resize(out_before);
            out += piece;
        }
        out += kReplacement;
        ++replaced;
        at = !stopped_before ? stop
             : failure == EINVAL ? in.size()
                                 : stop + undecodable_length(cd, in, stop);
    }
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

// Whether the code page is UTF-8 under any of its names (ISO-IR-193 too):
// characters of two, three and four bytes come out as they are.
bool reads_as_utf8(iconv_t to_utf8) {
    const std::string_view sample = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € 😀
    std::string out;
    return convert(to_utf8, sample, out, false) == 0 && out == sample;
}

}  // namespace

void CodePageText::Closer::operator()(void *conversion) const { iconv_close(static_cast<iconv_t>(conversion)); }

CodePageText::CodePageText(const std::string &name)
    : name_(name),
      to_utf8_(open_conversion("UTF-8", name.c_str())),
      from_utf8_(open_conversion(name.c_str(), "UTF-8")) {
    if (!to_utf8_ || !from_utf8_)
        throw std::invalid_argument("the code page " + name + " is not known to iconv (iconv -l lists those it knows)");
    is_utf8_ = reads_as_utf8(to_utf8_.get());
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
    // iconv's UTF-8 takes forms above U+10FFFF: the text is checked here instead.
    if (is_utf8_) return static_cast<std::size_t>(checked_utf8(bytes, out));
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
