#pragma once
// Password hashing of the accounts: bcrypt in the "$2a$" form with the key cut to 55 bytes.
#include <stdexcept>
#include <string>
#include <string_view>

namespace arm {

// A stored password string that cannot be verified at all (not a wrong password).
class InvalidHashError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// bcrypt "$2a$", cost 10, a fresh random 16-byte salt: the 60-character stored string.
std::string HashPassword(std::string_view password);

// True when the password matches the stored string character for character.
// Throws InvalidHashError for a string that cannot be parsed or has a cost outside 4..31.
bool CheckPassword(std::string_view password, std::string_view expectedHashString);

}  // namespace arm

namespace arm {

// A random password of length + 1 capital letters "A".."Y" (never "Z"), each drawn uniformly
// from a cryptographically secure source; a negative length gives empty text.
std::string generatePassword(int lengthPSWD);

// A six-digit confirmation code from 100000 to 999999, drawn uniformly.
std::string confirmationCode();

}  // namespace arm
