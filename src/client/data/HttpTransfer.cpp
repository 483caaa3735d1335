#include "HttpTransfer.h"

#include <QtGlobal>

#include <algorithm>

#include "RemoteConnection.h"
#include "RequestWait.h"

namespace arm::client {
namespace {

// libcurl is set up once, before the first transfer.
CURL* newHandle() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready ? curl_easy_init() : nullptr;
}

}  // namespace

HttpTransfer::HttpTransfer(const std::string& url, const QString& caFile, TransferLimits limits)
    : curl_(newHandle(), curl_easy_cleanup), url_(url) {
    if (!curl_) throw RequestError("Не удалось создать соединение с сервером");
    CURL* c = curl_.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.totalSeconds);
    if (limits.stallSeconds > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    }
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
}

void HttpTransfer::setProgress(Progress progress) {
    progress_ = std::move(progress);
}

int HttpTransfer::onProgress(void* self, curl_off_t downTotal, curl_off_t downNow,
                             curl_off_t upTotal, curl_off_t upNow) {
    auto& transfer = *static_cast<HttpTransfer*>(self);
    transfer.toSend_ = upTotal;
    transfer.sent_ = upNow;
    transfer.toReceive_ = downTotal;
    transfer.received_ = downNow;
    const bool cancelled = transfer.cancel_ != nullptr && *transfer.cancel_;
    return transfer.givenUp_ || cancelled ? 1 : 0;  // non-zero ends the transfer
}

// On the window's thread: the request body's progress up to its last byte, then the reply's.
void HttpTransfer::reportProgress() {
    if (!progress_) return;
    if (const qint64 sent = sent_; sent != sentShown_) {
        sentShown_ = sent;
        progress_(sent, toSend_);
    }
    if (const qint64 received = received_; received != receivedShown_) {
        receivedShown_ = received;
        progress_(received, toReceive_);
    }
}

std::size_t HttpTransfer::collect(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<HttpTransfer*>(self);
    const auto bytes = static_cast<qsizetype>(size * count);
    if (transfer.maxBytes_ >= 0 && transfer.body_.size() + bytes > transfer.maxBytes_) {
        transfer.overLimit_ = true;
        return 0;  // ends the transfer
    }
    transfer.body_.append(data, bytes);
    return size * count;
}

void HttpTransfer::limitBody(qint64 maxBytes, std::string tooLarge) {
    maxBytes_ = maxBytes;
    tooLarge_ = std::move(tooLarge);
    curl_easy_setopt(curl_.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
}

QByteArray HttpTransfer::perform(const std::string& failure, long& status, bool mayGiveUp) {
    CURLcode code = CURLE_OK;
    RequestWait::run([&] { code = curl_easy_perform(curl_.get()); }, [this] { reportProgress(); },
                     mayGiveUp ? &givenUp_ : nullptr);
    reportProgress();
    if (givenUp_ || (cancel_ != nullptr && *cancel_))
        throw RequestError("Запрос отменён: сервер не ответил");
    if (overLimit_ || code == CURLE_FILESIZE_EXCEEDED) {
        body_.clear();
        throw RequestError(tooLarge_);
    }
    if (code != CURLE_OK) {
        qWarning("%s (%s): %s", failure.c_str(), url_.c_str(),
                 errorText_[0] ? errorText_ : curl_easy_strerror(code));
        connectionLost_ = code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
                          code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE;
        throw RequestError(failure);
    }
    curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
    return body_;
}

std::string HttpTransfer::redirectUrl() {
    char* url = nullptr;
    if (curl_easy_getinfo(curl_.get(), CURLINFO_REDIRECT_URL, &url) != CURLE_OK || url == nullptr)
        return {};
    return url;
}

long HttpTransfer::retryAfter() {
    curl_off_t seconds = 0;
    if (curl_easy_getinfo(curl_.get(), CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK) return 0;
    return static_cast<long>(seconds);
}

}  // namespace arm::client
