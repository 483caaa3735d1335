#include "HttpTransfer.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "RemoteConnection.h"
#include "RequestWait.h"

namespace arm::client {
namespace {

// A request body that can be read once only: the network layer cannot rewind it to send the
// request again, and reports the broken connection instead.
class OneShotBody : public QIODevice {
  public:
    OneShotBody(QByteArray bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return bytes_.size() - at_ + QIODevice::bytesAvailable();
    }

  protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 n = std::min<qint64>(most, bytes_.size() - at_);
        std::memcpy(data, bytes_.constData() + at_, static_cast<std::size_t>(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray bytes_;
    qint64 at_ = 0;
};

// The proxy a manager uses: the one the settings name ("http://proxy:3128"), else the system's.
void useProxy(QNetworkAccessManager& manager, const QString& setting) {
    if (setting.isEmpty()) {
        manager.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        return;
    }
    const QUrl proxy = QUrl::fromUserInput(setting);
    manager.setProxy(QNetworkProxy(
        proxy.scheme().startsWith("socks") ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
        proxy.host(), static_cast<quint16>(proxy.port(3128)), proxy.userName(), proxy.password()));
}

// One manager per thread keeps the connections and TLS sessions; the window's thread's goes
// with the application.
QNetworkAccessManager& managerFor(const ClientSettings& settings) {
    static std::once_flag systemProxy;
    std::call_once(systemProxy, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
    QNetworkAccessManager* manager = nullptr;
    if (QCoreApplication::instance() != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        static QPointer<QNetworkAccessManager> windows;
        if (windows.isNull()) windows = new QNetworkAccessManager(QCoreApplication::instance());
        manager = windows;
    } else {
        thread_local std::unique_ptr<QNetworkAccessManager> own;
        if (!own) own = std::make_unique<QNetworkAccessManager>();
        manager = own.get();
    }
    if (manager->property("proxySetting").toString() != settings.proxy ||
        !manager->property("proxySetting").isValid()) {
        useProxy(*manager, settings.proxy);
        manager->setProperty("proxySetting", settings.proxy);
    }
    return *manager;
}

// The certificates trusted: the system's, or those of the CA file the settings name.
QSslConfiguration tlsFor(const QString& caFile) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!caFile.isEmpty()) config.setCaCertificates(QSslCertificate::fromPath(caFile));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

}  // namespace

HttpTransfer::HttpTransfer(const QString& url, const ClientSettings& settings,
                           TransferLimits limits)
    : url_(url), settings_(settings), limits_(limits) {}

HttpTransfer::~HttpTransfer() {
    *alive_ = false;
    if (reply_) {
        reply_->disconnect();
        reply_->abort();
        reply_->deleteLater();
    }
}

void HttpTransfer::setHeader(const QByteArray& name, const QByteArray& value) {
    headers_.append({name, value});
}

void HttpTransfer::setBody(QByteArray body, bool once) {
    body_ = std::move(body);
    post_ = true;
    once_ = once;
}

void HttpTransfer::setForm(std::unique_ptr<QHttpMultiPart> form) {
    form_ = std::move(form);
    post_ = true;
}

void HttpTransfer::setProgress(Progress progress) {
    progress_ = std::move(progress);
}

void HttpTransfer::limitBody(qint64 maxBytes, std::string tooLarge) {
    maxBytes_ = maxBytes;
    tooLarge_ = std::move(tooLarge);
}

void HttpTransfer::reportProgress(qint64 done, qint64 total) {
    connected_ = true;
    if (progress_ && done > 0) progress_(done, std::max<qint64>(total, 0));
}

void HttpTransfer::cutOverLimit() {
    if (overLimit_) return;
    overLimit_ = true;
    received_ = QByteArray();
    reply_->abort();
}

void HttpTransfer::send() {
    QNetworkRequest request{QUrl(url_)};
    // Redirects are the caller's to judge.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers_) request.setRawHeader(name, value);
    if (request.url().scheme() == "https") request.setSslConfiguration(tlsFor(settings_.caFile));
    // A file is cut only when no byte moved for so long.
    if (limits_.stallSeconds > 0) request.setTransferTimeout(int(limits_.stallSeconds * 1000));
    QNetworkAccessManager& manager = managerFor(settings_);
    if (once_) {
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body_.size());
        auto* body = new OneShotBody(body_, nullptr);
        reply_ = manager.post(request, body);
        body->setParent(reply_);
    } else {
        reply_ = form_   ? manager.post(request, form_.get())
                 : post_ ? manager.post(request, body_)
                         : manager.get(request);
    }
    QNetworkReply* reply = reply_;
    // The reply may outlive this transfer a little (its deletion waits for the event loop):
    // nothing reached from it after the end touches the transfer.
    const std::shared_ptr<bool> alive = alive_;
    // Read as it comes: the layer holds no more than this ahead of the limit's check.
    reply->setReadBufferSize(256 * 1024);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply, alive] {
        if (!*alive) return;
        connected_ = true;
        if (maxBytes_ >= 0 && received_.size() + reply->bytesAvailable() > maxBytes_) {
            cutOverLimit();
            return;
        }
        received_ += reply->readAll();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [this, alive](qint64 done, qint64 total) {
                         if (*alive) reportProgress(done, total);
                     });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [this, alive](qint64 done, qint64 total) {
                         if (!*alive) return;
                         // The count of the bytes come, for a reply whose data the layer holds
                         // without telling readyRead.
                         if (maxBytes_ >= 0 && done > maxBytes_) {
                             cutOverLimit();
                             return;
                         }
                         reportProgress(done, total);
                     });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply, alive] {
        if (!*alive) return;
        connected_ = true;
        // A length over the limit is refused at the head, before its body is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes_ >= 0 && length.isValid() && length.toLongLong() > maxBytes_) cutOverLimit();
    });
    const auto timeOut = [this, reply, alive] {
        if (!*alive) return;
        timedOut_ = true;
        reply->abort();
    };
    if (limits_.totalSeconds > 0)
        QTimer::singleShot(int(limits_.totalSeconds * 1000), reply, timeOut);
    if (limits_.connectSeconds > 0)
        QTimer::singleShot(int(limits_.connectSeconds * 1000), reply, [this, timeOut, alive] {
            if (*alive && !connected_) timeOut();
        });
    // The pupil giving up, or the owner of a background request leaving.
    auto* watch = new QTimer(reply);
    QObject::connect(watch, &QTimer::timeout, reply, [this, reply, alive] {
        if (*alive && (givenUp_ || (cancel_ != nullptr && *cancel_))) reply->abort();
    });
    watch->start(50);
}

void HttpTransfer::finished(const std::string& failure) {
    QNetworkReply* reply = reply_;
    if (!overLimit_) received_ += reply->readAll();
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    retryAfter_ = reply->rawHeader("Retry-After").trimmed().toLong();
    redirectUrl_ = reply->rawHeader("Location").toStdString();
    try {
        if (givenUp_ || (cancel_ != nullptr && *cancel_))
            throw RequestError("Запрос отменён: сервер не ответил");
        if (overLimit_) throw RequestError(tooLarge_);
        // Below 200 the errors are the link's (connection, TLS, proxy); above, the server's
        // status, which is a reply.
        if (timedOut_ || !code.isValid() || (error != QNetworkReply::NoError && error < 200)) {
            qWarning("%s (%s): %s", failure.c_str(), qPrintable(url_),
                     timedOut_ ? "no reply in time" : qPrintable(reply->errorString()));
            connectionLost_ = !timedOut_ && connected_ &&
                              (error == QNetworkReply::RemoteHostClosedError ||
                               error == QNetworkReply::UnknownNetworkError ||
                               error == QNetworkReply::TemporaryNetworkFailureError);
            // A certificate the workstation does not trust is told as such: the settings'
            // ca_file or the school's filtering proxy is the usual cause, not the link.
            if (error == QNetworkReply::SslHandshakeFailedError)
                throw RequestError(failure + ": сертификат сервера не прошёл проверку");
            throw RequestError(failure);
        }
        status_ = code.toInt();
    } catch (...) {
        failed_ = std::current_exception();
        received_.clear();
    }
    *alive_ = false;
    reply->deleteLater();
    reply_ = nullptr;
}

QByteArray HttpTransfer::perform(const std::string& failure, long& status, bool mayGiveUp) {
    send();
    RequestWait::waitFor(*reply_, mayGiveUp ? &givenUp_ : nullptr);
    finished(failure);
    if (failed_) std::rethrow_exception(failed_);
    status = status_;
    return received_;
}

void HttpTransfer::start(const std::string& failure, Done done) {
    send();
    QObject::connect(reply_, &QNetworkReply::finished, reply_,
                     [this, failure, done, alive = alive_] {
                         if (!*alive) return;
                         finished(failure);
                         done(received_, status_, failed_);
                     });
}

}  // namespace arm::client
