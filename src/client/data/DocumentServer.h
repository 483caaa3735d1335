#pragma once
// GET of a file of the document server into memory (pictures of questions, diploma templates).
#include <QByteArray>
#include <QString>

#include "HttpTransfer.h"

namespace arm::client {

// Follows redirects; a failed connection or an error status raises RequestError.
QByteArray httpGet(const QString& url, const QString& caFile = {},
                   const HttpTransfer::Progress& progress = {});

}  // namespace arm::client
