/*
 * Hashes and verifies passwords through crypt_r and draws passwords and codes from OpenSSL's
 * random source. Hashing and checking both go through bcrypt and keyOf, so a password is cut the
 * same way each time. CheckPassword takes cost and salt out of the stored string, hashes the
 * candidate with them and compares the whole results. A failing random source throws and yields no
 * value.
 */
#include "password.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

namespace arm {
namespace {

// Counted in bytes, so 27 Cyrillic letters and half of the next fit. A change would stop longer
// passwords from matching their stored hashes.
constexpr std::size_t kMaxKeyBytes = 55;
constexpr int kHashCost = 10;
// A character's position is its 6-bit value: "." is 0, "/" is 1, "A" is 2.
constexpr std::string_view kAlphabet =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The key is the UTF-8 text cut to 55 bytes; crypt_r adds the terminating zero byte.
std::string keyOf(std::string_view password) {
    std::string key(password.substr(0, kMaxKeyBytes));
    if (auto zero = key.find('\0'); zero != std::string::npos) key.resize(zero);
    return key;
}

std::string bcrypt(std::string_view password, const std::string& setting) {
    crypt_data data{};
    const std::string key = keyOf(password);
    const char* out = crypt_r(key.c_str(), setting.c_str(), &data);
    // Failure shows as a null pointer or as text starting with "*", which must not be stored as a
    // hash.
    if (out == nullptr || out[0] == '*') throw InvalidHashError("Invalid hash string");
    return out;
}

// Decodes bcrypt's Base64 salt; false when it does not give 16 bytes.
bool decodeSalt(std::string_view text, std::array<unsigned char, 16>& salt) {
    // 22 characters carry 132 bits; the 16 bytes take 128 and the last 4 are dropped.
    if (text.size() != 22) return false;
    unsigned bits = 0;
    int count = 0;
    std::size_t out = 0;
    for (char c : text) {
        const auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos) return false;
        bits = (bits << 6) | static_cast<unsigned>(pos);
        count += 6;
        if (count >= 8) {
            count -= 8;
            if (out < salt.size()) salt[out++] = static_cast<unsigned char>((bits >> count) & 0xFF);
        }
    }
    return out == salt.size();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string HashPassword(std::string_view password) {
    std::array<unsigned char, 16> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("No random source for the password salt");
    std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
    if (crypt_gensalt_rn("$2a$", kHashCost, reinterpret_cast<const char*>(salt.data()),
                         static_cast<int>(salt.size()), setting.data(),
                         static_cast<int>(setting.size())) == nullptr)
        throw std::runtime_error("Cannot make a bcrypt salt");
    return bcrypt(password, setting.data());
}

bool CheckPassword(std::string_view password, std::string_view expected) {
    // 28 is the shortest form: "$2$", two cost digits, "$" and 22 salt characters. It also makes
    // the fixed indexes below valid.
    if (expected.size() < 28) throw InvalidHashError("Invalid hash string");
    std::size_t pos;
    if (expected.substr(0, 3) == "$2$") {
        pos = 3;
    } else if (expected.substr(0, 2) == "$2" && (expected[2] == 'a' || expected[2] == 'A') &&
               expected[3] == '$') {
        pos = 4;
    } else {
        throw InvalidHashError("Invalid hash string");
    }
    if (expected.size() < pos + 3 || !isDigit(expected[pos]) || !isDigit(expected[pos + 1]) ||
        expected[pos + 2] != '$')
        throw InvalidHashError("Invalid hash string");
    const int cost = (expected[pos] - '0') * 10 + (expected[pos + 1] - '0');
    const std::string_view saltText = expected.substr(pos + 3, 22);
    std::array<unsigned char, 16> salt{};
    if (!decodeSalt(saltText, salt)) throw InvalidHashError("Invalid hash string");
    if (cost < 4 || cost > 31) throw InvalidHashError("Invalid bcrypt cost");

    // The setting has the "$2a$" form whatever the stored prefix, so a string with "$2$" or "$2A$"
    // is parsed but cannot compare equal.
    std::string setting = "$2a$";
    setting += expected.substr(pos, 2);
    setting += '$';
    setting += saltText;
    const std::string computed = bcrypt(password, setting);
    // CRYPTO_memcmp takes the same time wherever the bytes differ; it needs equal lengths, hence
    // the size test first.
    return computed.size() == expected.size() &&
           CRYPTO_memcmp(computed.data(), expected.data(), computed.size()) == 0;
}

}  // namespace arm

namespace arm {
namespace {

// A uniform number below `bound` from the secure source (rejection of the biased tail).
unsigned secureBelow(unsigned bound) {
    // The largest multiple of bound within reach: for 25 it is 4294967275, and values from there
    // up are drawn again. bound must not be 0.
    const unsigned limit = 0xFFFFFFFFu - 0xFFFFFFFFu % bound;
    unsigned value;
    do {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("No random source");
    } while (value >= limit);
    return value % bound;
}

}  // namespace

std::string generatePassword(int lengthPSWD) {
    std::string password;
    for (int i = 0; i <= lengthPSWD; ++i) password += static_cast<char>('A' + secureBelow(25));
    return password;
}

std::string confirmationCode() {
    // The offset rules out leading zeros, so the text has six digits.
    return std::to_string(100000 + secureBelow(900000));
}

}  // namespace arm
