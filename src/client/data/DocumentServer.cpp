#include "DocumentServer.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <memory>

#include "HttpTransfer.h"
#include "RemoteConnection.h"

namespace arm::client {

namespace {
constexpr int kMaxRedirects = 5;
}  // namespace

QByteArray httpGet(const QString& url, const ClientSettings& settings,
                   const HttpTransfer::Progress& progress) {
    // A redirect is followed only to http(s) on the document server's own host, a few times.
    const QString ownHost = QUrl(settings.documentBaseUrl()).host();
    QUrl at(url);
    for (int redirects = 0;; ++redirects) {
        HttpTransfer transfer(at.toString().toStdString(), settings.caFile, settings.fileLimits());
        if (progress) transfer.setProgress(progress);
        // Files are fetched into memory: pictures and templates, a few MiB each.
        transfer.limitBody(kMaxFetchBytes, "Файл " + url.toStdString() +
                                               " больше 64 МБ: такой файл не загружается");
        long status = 0;
        QByteArray body = transfer.perform("Нет связи с сервером документов", status, true);
        if (status >= 300 && status < 400) {
            const QUrl next = at.resolved(QUrl(QString::fromStdString(transfer.redirectUrl())));
            if (redirects < kMaxRedirects && (next.scheme() == "http" || next.scheme() == "https") &&
                next.host() == ownHost) {
                at = next;
                continue;
            }
            qWarning("document server redirected %s to %s: not followed", qPrintable(url),
                     qPrintable(next.toString()));
            throw RequestError("Сервер документов перенаправил запрос на другой адрес: файл " +
                               url.toStdString() + " не загружен");
        }
        if (status < 200 || status >= 300)
            throw RequestError("Сервер документов ответил ошибкой " + std::to_string(status) +
                               " на " + url.toStdString());
        return body;
    }
}

namespace {

std::size_t readFile(char* buffer, std::size_t size, std::size_t count, void* file) {
    const qint64 got = static_cast<QFile*>(file)->read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : std::size_t(got);
}

QByteArray quotedPrintable(const QByteArray& text) {
    QByteArray out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 33 && byte <= 126 && byte != '=')
            out += c;
        else
            out += "=" + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

int seekFile(void* file, curl_off_t offset, int origin) {
    return origin == SEEK_SET && static_cast<QFile*>(file)->seek(offset) ? CURL_SEEKFUNC_OK
                                                                       : CURL_SEEKFUNC_FAIL;
}

}  // namespace

void uploadAppeal(const QString& url, const ClientSettings& settings, const std::string& sessionToken,
                  const QString& filePath, const QString& storedName,
                  const HttpTransfer::Progress& progress) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw RequestError(("Не удалось открыть файл " + filePath).toStdString());
    // No bound on the whole transfer: 50 MB on a slow line takes long; a stalled one is cut.
    // A redirect is not followed: the file and the session would go where it points.
    HttpTransfer transfer(url.toStdString(), settings.caFile, settings.fileLimits());
    CURL* c = transfer.handle();
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(c), curl_mime_free);
    curl_mimepart* attach = curl_mime_addpart(form.get());
    curl_mime_name(attach, "attach");
    curl_mime_data_cb(attach, file.size(), readFile, seekFile, nullptr, &file);
    curl_mime_filename(attach, QFileInfo(filePath).fileName().toUtf8().constData());
    curl_mime_type(attach, "application/x-rar-compressed");
    curl_mime_encoder(attach, "binary");
    curl_mimepart* name = curl_mime_addpart(form.get());
    curl_mime_name(name, "newNameFile");
    // Encoded here rather than by libcurl, whose encoder would leave the body's size unknown
    // (sent chunked, with no total for the progress bar).
    const QByteArray encodedName = quotedPrintable(storedName.toUtf8());
    curl_mime_data(name, encodedName.constData(), size_t(encodedName.size()));
    curl_mime_type(name, "text/plain");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> partHeaders(
        curl_slist_append(nullptr, "Content-Transfer-Encoding: quoted-printable"),
        curl_slist_free_all);
    curl_mime_headers(name, partHeaders.release(), 1);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
    curl_slist* headers = nullptr;
    for (const std::string& header :
         {"Referer: " + url.toStdString(),
          std::string("User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.0.5) "
                      "Gecko/2008120122 Firefox/3.0.5"),
          std::string("Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"),
          "X-Session: " + sessionToken})
        headers = curl_slist_append(headers, header.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers,
                                                                            curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (progress) transfer.setProgress(progress);
    long status = 0;
    const QByteArray reply = transfer.perform("Нет связи с сервером документов", status);
    if (status < 200 || status >= 300)
        raiseRefusal(status, reply, !sessionToken.empty(), transfer.retryAfter());
}

}  // namespace arm::client
