#pragma once
// JSON text written straight into a reply's buffer, byte for byte as the JSON library writes it
// (nlohmann::json::dump(-1, ' ', false, replace)): a reply of many rows is never built as a tree
// first.
#include <cstdint>
#include <string>
#include <string_view>

namespace arm::server {

// A JSON string: quotes, backslashes and control characters escaped, other characters as they
// are; a malformed UTF-8 sequence becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonNumber(std::string& out, std::int64_t number);
void appendJsonNumber(std::string& out, double number);

}  // namespace arm::server
