#pragma once
// One HTTP(S) transfer of the workstation over libcurl, with the options all of them share.
#include <curl/curl.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace arm::client {

class HttpTransfer {
  public:
    // caFile: a CA bundle to trust instead of the system's store (empty: the system's);
    // timeoutSeconds bounds the whole transfer.
    HttpTransfer(const std::string& url, const QString& caFile, long timeoutSeconds = 300);
    CURL* handle() { return curl_.get(); }
    // Runs the transfer and returns the reply body with its status; when no reply came, raises
    // RequestError with `failure` (libcurl's own reason goes to the log, not to the pupil).
    QByteArray perform(const std::string& failure, long& status);

  private:
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
    char errorText_[CURL_ERROR_SIZE] = {0};
    QByteArray body_;
};

}  // namespace arm::client
