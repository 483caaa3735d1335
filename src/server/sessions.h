#pragma once
// Sessions of logged-in pupils, kept in gor_sessions so that several server processes can serve
// one database. Only the SHA-256 of a token is stored.
#include <string>

#include "database.h"

namespace arm::server {

class Sessions {
  public:
    explicit Sessions(unsigned idleSeconds) : idleSeconds_(idleSeconds) {}

    // Starts a session for the user and returns its token. Expired sessions, refused anyway, are
    // swept from the table by the housekeeping, off the logins' path.
    std::string create(db::Connection& connection, int userID) const;
    // The user of a live session (touching it), or 0 when the token is unknown or expired, or
    // the account has been blocked since.
    int userOf(db::Connection& connection, const std::string& token) const;
    void end(db::Connection& connection, const std::string& token) const;
    // Ends every session of the user but the one of keepToken (none when empty).
    void endAllOf(db::Connection& connection, int userID, const std::string& keepToken = {}) const;

  private:
    unsigned idleSeconds_;
};

std::string sha256Hex(const std::string& text);
std::string randomHex(std::size_t bytes);
// Bytes in lower-case hexadecimal.
std::string hex(const unsigned char* data, std::size_t size);

}  // namespace arm::server
