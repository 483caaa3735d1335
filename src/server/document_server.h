#pragma once
#include "http/listener.h"

#include "services.h"

namespace arm::server {

// The document web server: files under the document root, and the appeal upload.
void mountDocumentServer(Listener& server, Services& services);

// A file of the document root: its full path, and its path relative to the root as resolved
// (dot segments, doubled slashes and links followed), which alone decides whether it is private.
struct DocumentFile {
    std::string full;
    std::string relative;
};

// The file of the document root that a request path names; empty when it names nothing there
// (outside the root, through a link out of it, not a regular file).
DocumentFile documentPath(const std::string& root, const std::string& requestPath);

// Quoted-printable text ("=D0=90", soft line breaks) decoded; anything else is kept as it is.
std::string decodeQuotedPrintable(const std::string& text);
// The stored name as the form's part "newNameFile" carries it: decoded, without trailing space.
std::string storedAppealName(const std::string& part);

// A stored appeal name "U_P_E[.ext]" of the given user; false for anything else.
bool validAppealName(const std::string& name, int userID);

}  // namespace arm::server
