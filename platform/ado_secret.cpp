// Keeping a password out of the messages of a database's drivers and client libraries.
#include "platform/ado_secret.h"

#include <cctype>

namespace ado {
namespace {

// Bytes from 0x80 up count as letters, so a non-ASCII letter beside a match also makes it part of
// a longer word.
bool is_word_byte(unsigned char c) { return std::isalnum(c) != 0 || c >= 0x80; }

}  // namespace

std::string without_secret(std::string text, const std::string &secret) {
    // An empty secret would match everywhere and has no first or last byte to test.
    if (secret.empty()) return text;
    // An edge that is punctuation cannot join a word: "!x" is replaced even in "a!x".
    const bool word_start = is_word_byte(static_cast<unsigned char>(secret.front()));
    const bool word_end = is_word_byte(static_cast<unsigned char>(secret.back()));
    std::size_t at = text.find(secret);
    while (at != std::string::npos) {
        const std::size_t end = at + secret.size();
        const bool joined_before = word_start && at > 0 && is_word_byte(static_cast<unsigned char>(text[at - 1]));
        const bool joined_after =
            word_end && end < text.size() && is_word_byte(static_cast<unsigned char>(text[end]));
        if (joined_before || joined_after) {
            // Moves on one byte only, so an overlapping occurrence is still found.
            at = text.find(secret, at + 1);
        } else {
            text.replace(at, secret.size(), "***");
            // Resumes past the asterisks, or a secret of "*" would match its own replacement
            // forever.
            at = text.find(secret, at + 3);
        }
    }
    return text;
}

}  // namespace ado
