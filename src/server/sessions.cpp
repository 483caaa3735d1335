#include "sessions.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <stdexcept>

namespace arm::server {

std::string hex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high four bits come first: byte 0x3f becomes '3', then 'f'.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return hex(digest, sizeof digest);
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // RAND_bytes returns 1 only on success; the throw keeps a token made of the initial zero bytes
    // from being issued.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random source");
    return hex(reinterpret_cast<const unsigned char*>(raw.data()), bytes);
}

std::string Sessions::create(db::Connection& connection, int userID) const {
    const std::string token = randomHex(32);
    connection.run(
        "INSERT INTO gor_sessions (tokenHash, userID, created, lastSeen) VALUES "
        "(?, ?, NOW(), NOW())",
        {sha256Hex(token), std::int64_t{userID}});
    return token;
}

int Sessions::userOf(db::Connection& connection, const std::string& token) const {
    // create makes tokens of 64 characters, so a text this long is refused without hashing or a
    // query.
    if (token.empty() || token.size() > 128) return 0;
    const std::string hash = sha256Hex(token);
    const auto rows = connection
                          .run(
                              "SELECT s.userID FROM gor_sessions s JOIN gor_users u ON "
                              "u.id=s.userID WHERE s.tokenHash=? AND s.lastSeen >= NOW() - "
                              "INTERVAL ? SECOND AND u.isActive>0 AND u.roleID=4",
                              {hash, std::int64_t{idleSeconds_}})
                          .rows;
    if (rows.empty()) return 0;
    // Marking the session seen once in a sixtieth of the idle limit (at most a minute) is
    // enough, and writes the row far less often (on a cluster, writes of one row from two nodes
    // conflict). The mark is not the request's business: its failure never fails the request.
    try {
        // The WHERE clause does the thinning: an idle limit of 7200 s gives min(60, 120) = 60 s
        // between marks, 1800 s gives 30, and one below 60 s gives 0, a mark at each request.
        connection.run(
            "UPDATE gor_sessions SET lastSeen=NOW() WHERE tokenHash=? AND lastSeen <= NOW() - "
            "INTERVAL ? SECOND",
            {hash, std::int64_t{std::min(60u, idleSeconds_ / 60)}});
    } catch (const db::Error&) {
    }
    return static_cast<int>(std::get<std::int64_t>(rows[0][0]));
}

void Sessions::end(db::Connection& connection, const std::string& token) const {
    connection.run("DELETE FROM gor_sessions WHERE tokenHash=?", {sha256Hex(token)});
}

void Sessions::endAllOf(db::Connection& connection, int userID,
                        const std::string& keepToken) const {
    connection.run(
        "DELETE FROM gor_sessions WHERE userID=? AND tokenHash<>?",
        {std::int64_t{userID}, keepToken.empty() ? std::string() : sha256Hex(keepToken)});
}

}  // namespace arm::server
