#include "HttpTransfer.h"

#include <QtGlobal>

#include <algorithm>

#include "RemoteConnection.h"

namespace arm::client {
namespace {

int reportProgress(void* target, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                   curl_off_t upNow) {
    const auto& progress = *static_cast<HttpTransfer::Progress*>(target);
    if (downNow > 0 || downTotal > 0)
        progress(downNow, downTotal);
    else
        progress(upNow, upTotal);
    return 0;
}

// libcurl is set up once, before the first transfer.
CURL* newHandle() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready ? curl_easy_init() : nullptr;
}

}  // namespace

HttpTransfer::HttpTransfer(const std::string& url, const QString& caFile, long timeoutSeconds)
    : curl_(newHandle(), curl_easy_cleanup) {
    if (!curl_) throw RequestError("Не удалось создать соединение с сервером");
    CURL* c = curl_.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds > 0 ? std::min(10L, timeoutSeconds) : 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
}

void HttpTransfer::setProgress(Progress progress) {
    progress_ = std::move(progress);
    curl_easy_setopt(curl_.get(), CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl_.get(), CURLOPT_XFERINFODATA, &progress_);
    curl_easy_setopt(curl_.get(), CURLOPT_NOPROGRESS, 0L);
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

QByteArray HttpTransfer::perform(const std::string& failure, long& status) {
    const CURLcode code = curl_easy_perform(curl_.get());
    if (overLimit_ || code == CURLE_FILESIZE_EXCEEDED) {
        body_.clear();
        throw RequestError(tooLarge_);
    }
    if (code != CURLE_OK) {
        qWarning("%s: %s", failure.c_str(), errorText_[0] ? errorText_ : curl_easy_strerror(code));
        throw RequestError(failure);
    }
    curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
    return body_;
}

}  // namespace arm::client
