// Table text in a named code page, read through the system's iconv: into UTF-8 for the
// statements, and UTF-8 back into the code page for what is compared with the table's bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class CodePageText {
public:
    // The code page `name` as iconv knows it: cp866, cp1251, cp437, cp850,
    // cp852, cp1250, cp1252, koi8-r, koi8-u, iso-8859-5, utf-8 and the others
    // of `iconv -l`, in any letter case. Throws std::invalid_argument, with a
    // message naming it, when iconv does not know it or when it does not keep
    // the ASCII characters as they are (as UTF-16 or EBCDIC do not): blanks,
    // quotes and digits are read as ASCII around and inside the values.
    explicit CodePageText(const std::string &name);

    const std::string &name() const { return name_; }

    // Appends `bytes` as UTF-8. Each sequence that is no character of the
    // code page (or one cut short at the end) becomes one U+FFFD, and the
    // bytes after it are read as they would be without it; gives how many
    // did. In UTF-8 itself an overlong form, a surrogate and a code point
    // above U+10FFFF are such sequences.
    // A code page of one byte a character is read from a table of what
    // iconv gives for each byte, as iconv would read the whole text.
    std::size_t append_utf8(std::string &out, std::string_view bytes);

    // `utf8` in the code page; nothing when the text is not UTF-8 or holds a
    // character the code page lacks.
    std::optional<std::string> from_utf8(std::string_view utf8);

private:
    struct Closer {
        void operator()(void *conversion) const;
    };
    using Conversion = std::unique_ptr<void, Closer>;  // an iconv_t

    // Fills by_byte_ when every byte alone is a character or none (a code
    // page of one byte a character, without shift states).
    void learn_single_bytes();

    std::string name_;
    bool is_utf8_ = false;
    Conversion to_utf8_;
    Conversion from_utf8_;
    // Per byte, its UTF-8 (empty: no character of the code page); all empty
    // when the code page is not read a byte at a time.
    std::string by_byte_[256];
    bool single_byte_ = false;
};

}  // namespace app
