#pragma once
// Short-lived signed links to private files of the document server (the pupils' works). The
// desktop's browser that opens a work has no session, so the data service gives the owner a
// link: the path, its expiry and an HMAC-SHA256 over both with the server's secret.
#include <cstdint>
#include <string>

namespace arm::server {

// Paths under these folders are served only through a signed link.
bool isPrivatePath(const std::string& relativePath);

// "?expires=<unix time>&signature=<hex>" for the path (relative, as served, not encoded).
std::string linkQuery(const std::string& secret, const std::string& relativePath,
                      std::int64_t expires);

// The link is the server's own, unaltered and not yet expired.
bool validLink(const std::string& secret, const std::string& relativePath,
               const std::string& expires, const std::string& signature, std::int64_t now);

// The path with every byte but unreserved ones and "/" percent-encoded, for a URL.
std::string encodePath(const std::string& relativePath);

}  // namespace arm::server
