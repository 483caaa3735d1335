#include "DocumentServer.h"

#include "HttpTransfer.h"
#include "RemoteConnection.h"

namespace arm::client {

QByteArray httpGet(const QString& url, const QString& caFile,
                   const HttpTransfer::Progress& progress) {
    HttpTransfer transfer(url.toStdString(), caFile);
    curl_easy_setopt(transfer.handle(), CURLOPT_FOLLOWLOCATION, 1L);
    if (progress) transfer.setProgress(progress);
    long status = 0;
    QByteArray body = transfer.perform("Нет связи с сервером документов", status);
    if (status < 200 || status >= 300)
        throw RequestError("Сервер документов ответил ошибкой " + std::to_string(status) + " на " +
                           url.toStdString());
    return body;
}

}  // namespace arm::client
