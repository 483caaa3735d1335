#include "DocumentServer.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QUrl>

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
        HttpTransfer transfer(at.toString(), settings, settings.fileLimits());
        if (progress) transfer.setProgress(progress);
        // Files are fetched into memory: pictures and templates, a few MiB each.
        transfer.limitBody(kMaxFetchBytes, "Файл " + url.toStdString() +
                                               " больше 64 МБ: такой файл не загружается");
        long status = 0;
        QByteArray body = transfer.perform("Нет связи с сервером документов", status, true);
        if (status >= 300 && status < 400) {
            const QUrl next = at.resolved(QUrl(QString::fromStdString(transfer.redirectUrl())));
            if (redirects < kMaxRedirects &&
                (next.scheme() == "http" || next.scheme() == "https") && next.host() == ownHost) {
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

// Printable ASCII except "=" stays, and each other byte becomes "=" with two hex digits. The text
// "а 1" with a Cyrillic letter is the bytes D0 B0 20 31 and gives "=D0=B0=201". The cast to
// unsigned keeps bytes above 127 from turning negative.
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

}  // namespace

void uploadAppeal(const QString& url, const ClientSettings& settings,
                  const std::string& sessionToken, const QString& filePath,
                  const QString& storedName, const HttpTransfer::Progress& progress) {
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    auto* file = new QFile(filePath, form.get());
    if (!file->open(QIODevice::ReadOnly))
        throw RequestError(("Не удалось открыть файл " + filePath).toStdString());
    // The file is streamed from the disk, under its own name.
    QHttpPart attach;
    attach.setRawHeader("Content-Disposition", "form-data; name=\"attach\"; filename=\"" +
                                                   QFileInfo(filePath).fileName().toUtf8() + "\"");
    attach.setRawHeader("Content-Type", "application/x-rar-compressed");
    attach.setBodyDevice(file);
    form->append(attach);
    QHttpPart name;
    name.setRawHeader("Content-Disposition", "form-data; name=\"newNameFile\"");
    name.setRawHeader("Content-Type", "text/plain");
    name.setRawHeader("Content-Transfer-Encoding", "quoted-printable");
    name.setBody(quotedPrintable(storedName.toUtf8()));
    form->append(name);
    // No bound on the whole transfer: 50 MB on a slow line takes long; a stalled one is cut.
    // A redirect is not followed: the file and the session would go where it points.
    HttpTransfer transfer(url, settings, settings.fileLimits());
    transfer.setForm(std::move(form));
    transfer.setHeader("Referer", url.toUtf8());
    transfer.setHeader("User-Agent",
                       "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.0.5) Gecko/2008120122 "
                       "Firefox/3.0.5");
    transfer.setHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    transfer.setHeader("X-Session", QByteArray::fromStdString(sessionToken));
    if (progress) transfer.setProgress(progress);
    long status = 0;
    const QByteArray reply = transfer.perform("Нет связи с сервером документов", status);
    if (status < 200 || status >= 300)
        raiseRefusal(status, reply, !sessionToken.empty(), transfer.retryAfter());
}

}  // namespace arm::client
