#include "RemoteConnection.h"

#include <curl/curl.h>

#include <memory>

namespace arm::client {
namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

RemoteConnection::RemoteConnection(const ClientSettings& settings)
    : settings_(settings), host_(settings.internetHost), port_(settings.internetPort) {
    static CurlGlobal global;
}

void RemoteConnection::setServer(const QString& host, int port) {
    host_ = host;
    port_ = port;
}

nlohmann::json RemoteConnection::post(const std::string& path, const nlohmann::json& body) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw RequestError("Не удалось создать соединение с сервером");
    QString context = settings_.contextPath;
    if (!context.endsWith('/')) context += '/';
    if (context.startsWith('/')) context.remove(0, 1);
    const std::string url = (settings_.useTls ? "https://" : "http://") + host_.toStdString() +
                            ":" + std::to_string(port_) + "/" + context.toStdString() + path;
    const std::string payload = body.dump();
    const std::string credentials =
        (settings_.serviceUser + ":" + settings_.servicePassword).toStdString();
    std::string reply;
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    if (!token_.empty()) headers = curl_slist_append(headers, ("X-Session: " + token_).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers,
                                                                            curl_slist_free_all);

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERPWD, credentials.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    if (settings_.useTls) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings_.caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, settings_.caFile.toLocal8Bit().constData());
    }
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        throw RequestError("Нет связи с сервером " + host_.toStdString() + ":" +
                           std::to_string(port_) + ": " +
                           (errorText[0] ? errorText : curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
    if (status < 200 || status >= 300) {
        if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
            throw RequestError(parsed["error"].get<std::string>());
        throw RequestError("Сервер ответил ошибкой " + std::to_string(status));
    }
    if (!parsed.is_object()) throw RequestError("Сервер прислал ответ в неизвестном формате");
    return parsed;
}

}  // namespace arm::client
