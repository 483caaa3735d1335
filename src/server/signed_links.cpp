#include "signed_links.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "sessions.h"

namespace arm::server {
namespace {

std::string signature(const std::string& secret, const std::string& path,
                      const std::string& expires) {
    const std::string message = path + "\n" + expires;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &size);
    return hex(digest, size);
}

}  // namespace

bool isPrivatePath(const std::string& relativePath) {
    // "//TestedWork/a.pdf" becomes "testedwork/a.pdf" and is private; "testedwork" without its
    // slash is not.
    std::string path = relativePath;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    for (auto& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path.rfind("untestedwork/", 0) == 0 || path.rfind("testedwork/", 0) == 0;
}

std::string linkQuery(const std::string& secret, const std::string& relativePath,
                      std::int64_t expires) {
    const std::string when = std::to_string(expires);
    return "?expires=" + when + "&signature=" + signature(secret, relativePath, when);
}

bool validLink(const std::string& secret, const std::string& relativePath,
               const std::string& expires, const std::string& given, std::int64_t now) {
    // At most twelve digits, so std::stoll below can neither overflow nor throw.
    if (expires.empty() || expires.size() > 12 ||
        expires.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string expected = signature(secret, relativePath, expires);
    // CRYPTO_memcmp reads the same length from both, so the sizes must be compared first.
    return given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0 &&
           std::stoll(expires) >= now;
}

std::string encodePath(const std::string& relativePath) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : relativePath) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The byte 0x2B ('+') gives digits[2] and digits[11], hence "%2B".
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace arm::server
