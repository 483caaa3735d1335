#pragma once
// One HTTP(S) transfer of the workstation over Qt Network. One manager per thread serves every
// transfer, so that connections and TLS sessions are kept between requests; the system's proxy
// is used unless the settings name one. The reply is read as it comes and bounded.
#include <QByteArray>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ClientSettings.h"

class QHttpMultiPart;
class QNetworkReply;

namespace arm::client {

class HttpTransfer {
  public:
    HttpTransfer(const QString& url, const ClientSettings& settings, TransferLimits limits);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    void setHeader(const QByteArray& name, const QByteArray& value);
    // The request is a POST of this body, or of this form; without either it is a GET. A body
    // `once` is never sent again by the network layer (which resends a request whose
    // connection closed before the reply): a write must not be done twice.
    void setBody(QByteArray body, bool once = false);
    void setForm(std::unique_ptr<QHttpMultiPart> form);
    // Bytes moved so far and the total announced (0 while unknown): of the request body while
    // it is sent, then of the reply.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    void setProgress(Progress progress);
    // A reply body is kept in memory up to maxBytes; a larger one ends the transfer and raises
    // RequestError with `tooLarge`.
    void limitBody(qint64 maxBytes, std::string tooLarge);
    // Ends the transfer early once *cancel is true (the owner of a background request leaving).
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // Sends the request and waits for the whole reply while the window goes on (see
    // RequestWait); returns the reply body with its status. When no reply came, raises
    // RequestError with `failure` (the address and Qt's own reason go to the log). A read
    // (`mayGiveUp`) can be given up by the pupil once it has waited long.
    QByteArray perform(const std::string& failure, long& status, bool mayGiveUp = false);
    // The same without waiting: `done` runs on this thread once the reply is in, with the body
    // and status, or with the failure raised as perform() would. The transfer must outlive it.
    using Done =
        std::function<void(const QByteArray& body, long status, std::exception_ptr failed)>;
    void start(const std::string& failure, Done done);

    // The reply's Retry-After in seconds (0: none).
    long retryAfter() const { return retryAfter_; }
    // Where a redirect reply points ("" for any other reply).
    std::string redirectUrl() const { return redirectUrl_; }
    // The transfer failed because the connection broke after it was made (reset, closed
    // without a reply): worth one more try for a read.
    bool connectionLost() const { return connectionLost_; }

  private:
    void send();
    void finished(const std::string& failure);
    void reportProgress(qint64 done, qint64 total);
    // Ends a reply over the body limit; what came of it is dropped.
    void cutOverLimit();

    QString url_;
    const ClientSettings& settings_;
    TransferLimits limits_;
    QList<std::pair<QByteArray, QByteArray>> headers_;
    QByteArray body_;
    bool post_ = false, once_ = false;
    std::unique_ptr<QHttpMultiPart> form_;
    Progress progress_;
    qint64 maxBytes_ = -1;
    std::string tooLarge_;
    const std::atomic<bool>* cancel_ = nullptr;
    std::atomic<bool> givenUp_ = false;

    QPointer<QNetworkReply> reply_;
    QByteArray received_;
    bool overLimit_ = false, timedOut_ = false, connected_ = false;
    long status_ = 0;
    long retryAfter_ = 0;
    std::string redirectUrl_;
    bool connectionLost_ = false;
    std::exception_ptr failed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // until the reply is judged
};

}  // namespace arm::client
