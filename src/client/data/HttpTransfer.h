#pragma once
// One HTTP(S) transfer of the workstation over libcurl, with the options all of them share.
#include <curl/curl.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace arm::client {

class HttpTransfer {
  public:
    // caFile: a CA bundle to trust instead of the system's store (empty: the system's);
    // timeoutSeconds bounds the whole transfer (0: no bound).
    HttpTransfer(const std::string& url, const QString& caFile, long timeoutSeconds = 300);
    CURL* handle() { return curl_.get(); }
    // Bytes moved so far and the total announced (0 while unknown): of the request body while
    // it is sent, then of the reply.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    void setProgress(Progress progress);
    // A reply body is kept in memory up to maxBytes; a larger one ends the transfer and raises
    // RequestError with `tooLarge`.
    void limitBody(qint64 maxBytes, std::string tooLarge);
    // Runs the transfer and returns the reply body with its status; when no reply came, raises
    // RequestError with `failure` (libcurl's own reason goes to the log, not to the pupil).
    QByteArray perform(const std::string& failure, long& status);

  private:
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* self);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
    qint64 maxBytes_ = -1;
    std::string tooLarge_;
    bool overLimit_ = false;
    char errorText_[CURL_ERROR_SIZE] = {0};
    QByteArray body_;
    Progress progress_;
};

}  // namespace arm::client
