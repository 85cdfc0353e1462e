// The SHA-256 of a file through OpenSSL's digests.
#include "app/cli/file_digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace app {

namespace {

struct DigestFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<std::string> file_sha256(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), block, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace app
