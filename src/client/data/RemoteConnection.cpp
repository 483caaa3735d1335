#include "RemoteConnection.h"

#include <set>

#include "HttpTransfer.h"
#include "core/json_depth.h"
#include "core/text.h"

namespace arm::client {

nlohmann::json parseReply(const QByteArray& reply) {
    const std::string_view text(reply.constData(), static_cast<std::size_t>(reply.size()));
    if (!jsonDepthWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

namespace {

constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

// "Повторить можно через 2 мин." for a server that asked to be left alone for a while, unless
// its own words already say when ("Сервер перегружен, повторите вход через 40 с").
std::string whenToRetry(const std::string& text, long seconds) {
    if (seconds <= 0) return {};
    const std::string after = "через " + waitInWords(seconds);
    if (text.find(after) != std::string::npos) return {};
    return "\nПовторить можно " + after + ".";
}

}  // namespace

void raiseRefusal(long status, const QByteArray& reply, bool sessionSent, long retryAfterSeconds) {
    const nlohmann::json parsed = parseReply(reply);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()) {
        const std::string text = parsed["error"].get<std::string>();
        if (sessionSent && parsed.value("reason", "") == "session")
            throw SessionEnded(text, status);
        throw RequestError(text + whenToRetry(text, retryAfterSeconds), status, retryAfterSeconds);
    }
    throw RequestError("Сервер ответил ошибкой " + std::to_string(status) +
                           whenToRetry({}, retryAfterSeconds),
                       status, retryAfterSeconds);
}

RemoteConnection::RemoteConnection(const ClientSettings& settings)
    : settings_(settings), host_(settings.internetHost), port_(settings.internetPort) {}

void RemoteConnection::setServer(const QString& host, int port) {
    host_ = host;
    port_ = port;
}

nlohmann::json RemoteConnection::post(const std::string& path, const nlohmann::json& body,
                                      long timeoutSeconds,
                                      const std::atomic<bool>* cancel) const {
    QString context = settings_.contextPath;
    if (!context.endsWith('/')) context += '/';
    if (context.startsWith('/')) context.remove(0, 1);
    const std::string url = (settings_.useTls ? "https://" : "http://") + host_.toStdString() +
                            ":" + std::to_string(port_) + "/" + context.toStdString() + path;
    // Logins and the other password checks may wait for the server's bcrypt queue.
    static const std::set<std::string> checksPassword = {"login", "register", "recover",
                                                         "changePassword"};
    TransferLimits limits = settings_.requestLimits(checksPassword.count(path) > 0);
    if (timeoutSeconds > 0) limits.totalSeconds = timeoutSeconds;
    const std::string payload = body.dump();
    const std::string credentials =
        (settings_.serviceUser + ":" + settings_.servicePassword).toStdString();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    if (!token_.empty()) headers = curl_slist_append(headers, ("X-Session: " + token_).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers,
                                                                            curl_slist_free_all);
    const bool read = path == "open";
    for (int attempt = 1;; ++attempt) {
        HttpTransfer transfer(url, settings_.caFile, limits);
        transfer.setCancel(cancel);
        // The largest list of the region is well under a megabyte: a reply beyond this is no
        // reply of the data service, and is not held.
        transfer.limitBody(kMaxReplyBytes, "Сервер прислал слишком большой ответ");
        CURL* c = transfer.handle();
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERPWD, credentials.c_str());
        long status = 0;
        QByteArray reply;
        try {
            reply = transfer.perform("Нет связи с сервером", status, read);
        } catch (const RequestError&) {
            // A read whose connection broke on the way changes nothing: it is tried once more
            // before the pupil hears of it.
            if (read && attempt == 1 && transfer.connectionLost()) continue;
            throw;
        }
        if (status < 200 || status >= 300)
            raiseRefusal(status, reply, !token_.empty(), transfer.retryAfter());
        nlohmann::json parsed = parseReply(reply);
        if (!parsed.is_object()) throw RequestError("Сервер прислал ответ в неизвестном формате");
        return parsed;
    }
}

}  // namespace arm::client
