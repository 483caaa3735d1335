#pragma once
// The document server: files fetched into memory (pictures of questions, diploma templates) and
// the appeal upload.
#include <QByteArray>
#include <QString>

#include "HttpTransfer.h"

namespace arm::client {

// The largest file fetched into memory (a diploma template at 600 dpi is about 5 MiB).
inline constexpr qint64 kMaxFetchBytes = 64 * 1024 * 1024;

// Follows redirects to http(s) on the document server's own host only; a failed connection, an
// error status, a redirect elsewhere or a file over kMaxFetchBytes raises RequestError.
QByteArray httpGet(const QString& url, const ClientSettings& settings,
                   const HttpTransfer::Progress& progress = {});

// POSTs the appeal form to the upload script at `url`: part "attach" streams the file from disk
// under its own name, part "newNameFile" carries the stored name. A refusal raises RequestError
// with the server's words (SessionEnded for an ended session); a redirect is refused, never
// followed.
void uploadAppeal(const QString& url, const ClientSettings& settings,
                  const std::string& sessionToken, const QString& filePath,
                  const QString& storedName, const HttpTransfer::Progress& progress = {});

}  // namespace arm::client
