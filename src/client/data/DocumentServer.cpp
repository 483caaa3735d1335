#include "DocumentServer.h"

#include <curl/curl.h>

#include <memory>

#include "RemoteConnection.h"

namespace arm::client {
namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

}  // namespace

QByteArray httpGet(const QString& url, const QString& caFile) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw RequestError("Не удалось создать соединение с сервером документов");
    QByteArray body;
    char errorText[CURL_ERROR_SIZE] = {0};
    const QByteArray address = url.toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        throw RequestError("Нет связи с сервером документов: " +
                           std::string(errorText[0] ? errorText : curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300)
        throw RequestError("Сервер документов ответил ошибкой " + std::to_string(status) + " на " +
                           url.toStdString());
    return body;
}

}  // namespace arm::client
