#pragma once
// One HTTP(S) transfer of the workstation over libcurl, with the options all of them share.
#include <curl/curl.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ClientSettings.h"

namespace arm::client {

class HttpTransfer {
  public:
    // caFile: a CA bundle to trust instead of the system's store (empty: the system's).
    HttpTransfer(const std::string& url, const QString& caFile, TransferLimits limits);
    CURL* handle() { return curl_.get(); }
    // Bytes moved so far and the total announced (0 while unknown): of the request body while
    // it is sent, then of the reply.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    void setProgress(Progress progress);
    // A reply body is kept in memory up to maxBytes; a larger one ends the transfer and raises
    // RequestError with `tooLarge`.
    void limitBody(qint64 maxBytes, std::string tooLarge);
    // Runs the transfer off the window's thread (see RequestWait) and returns the reply body with
    // its status; when no reply came, raises RequestError with `failure` (the address and
    // libcurl's own reason go to the log, not to the pupil). A read (`mayGiveUp`) can be given up by the pupil
    // once it has waited long.
    QByteArray perform(const std::string& failure, long& status, bool mayGiveUp = false);
    // Ends the transfer early once *cancel is true (the owner of a background request leaving).
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // The reply's Retry-After in seconds (0: none).
    long retryAfter();
    // Where a redirect reply points ("" for any other reply).
    std::string redirectUrl();
    // The last perform() failed because the connection broke after it was made (reset, closed
    // without a reply): worth one more try for a read.
    bool connectionLost() const { return connectionLost_; }

  private:
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t downTotal, curl_off_t downNow,
                          curl_off_t upTotal, curl_off_t upNow);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
    std::string url_;
    bool connectionLost_ = false;
    qint64 maxBytes_ = -1;
    std::string tooLarge_;
    bool overLimit_ = false;
    char errorText_[CURL_ERROR_SIZE] = {0};
    QByteArray body_;
    Progress progress_;
    // Written by the transfer's thread, read by the window's: bytes sent and received so far
    // with their announced totals.
    std::atomic<qint64> sent_ = 0, toSend_ = 0, received_ = 0, toReceive_ = 0;
    std::atomic<bool> givenUp_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    qint64 sentShown_ = 0, receivedShown_ = 0;  // what the window has been told (its thread)
    void reportProgress();
};

}  // namespace arm::client
