#include "RemoteConnection.h"

#include <set>

#include "HttpTransfer.h"
#include "core/json_depth.h"
#include "core/text.h"

namespace arm::client {

nlohmann::json parseReply(const QByteArray& reply) {
    const std::string_view text(reply.constData(), static_cast<std::size_t>(reply.size()));
    // Depth is checked before parsing. Text nested too deep gets the same discarded value that the
    // non-throwing parse below gives for malformed text, so callers have one outcome to test.
    if (!jsonDepthWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

namespace {

constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
const char kNoConnection[] = "Нет связи с сервером";

// "Повторить можно через 2 мин." for a server that asked to be left alone for a while, unless
// its own words already say when ("Сервер перегружен, повторите вход через 40 с").
std::string whenToRetry(const std::string& text, long seconds) {
    if (seconds <= 0) return {};
    const std::string after = "через " + waitInWords(seconds);
    // Only the same wording counts as already said; a text that names the wait in other words
    // still gets the extra line.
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
    throw RequestError(
        "Сервер ответил ошибкой " + std::to_string(status) + whenToRetry({}, retryAfterSeconds),
        status, retryAfterSeconds);
}

namespace {

// The reply's object, or the refusal its status carries.
nlohmann::json judged(const QByteArray& reply, long status, bool sessionSent, long retryAfter) {
    if (status < 200 || status >= 300) raiseRefusal(status, reply, sessionSent, retryAfter);
    nlohmann::json parsed = parseReply(reply);
    if (!parsed.is_object()) throw RequestError("Сервер прислал ответ в неизвестном формате");
    return parsed;
}

}  // namespace

RemoteConnection::RemoteConnection(const ClientSettings& settings)
    : settings_(settings), host_(settings.internetHost), port_(settings.internetPort) {}

void RemoteConnection::setServer(const QString& host, int port) {
    host_ = host;
    port_ = port;
}

std::unique_ptr<HttpTransfer> RemoteConnection::transferFor(const std::string& path,
                                                            const std::string& payload,
                                                            long timeoutSeconds) const {
    QString context = settings_.contextPath;
    if (!context.endsWith('/')) context += '/';
    if (context.startsWith('/')) context.remove(0, 1);
    const QString url = QString(settings_.useTls ? "https://" : "http://") + host_ + ":" +
                        QString::number(port_) + "/" + context + QString::fromStdString(path);
    // Logins and the other password checks may wait for the server's bcrypt queue.
    static const std::set<std::string> checksPassword = {"login", "register", "recover",
                                                         "changePassword"};
    TransferLimits limits = settings_.requestLimits(checksPassword.count(path) > 0);
    if (timeoutSeconds > 0) limits.totalSeconds = timeoutSeconds;
    auto transfer = std::make_unique<HttpTransfer>(url, settings_, limits);
    transfer->setHeader("Content-Type", "application/json; charset=utf-8");
    transfer->setHeader(
        "Authorization",
        "Basic " + (settings_.serviceUser + ":" + settings_.servicePassword).toUtf8().toBase64());
    if (!token_.empty()) transfer->setHeader("X-Session", QByteArray::fromStdString(token_));
    // The largest list of the region is well under a megabyte: a reply beyond this is no reply
    // of the data service, and is not held.
    transfer->limitBody(kMaxReplyBytes, "Сервер прислал слишком большой ответ");
    // Only a read may go twice.
    transfer->setBody(QByteArray::fromStdString(payload), path != "open");
    return transfer;
}

nlohmann::json RemoteConnection::post(const std::string& path, const nlohmann::json& body,
                                      long timeoutSeconds, const std::atomic<bool>* cancel) const {
    const std::string payload = body.dump();
    const bool read = path == "open";
    for (int attempt = 1;; ++attempt) {
        const auto transfer = transferFor(path, payload, timeoutSeconds);
        transfer->setCancel(cancel);
        long status = 0;
        QByteArray reply;
        try {
            reply = transfer->perform(kNoConnection, status, read);
        } catch (const RequestError&) {
            // A read whose connection broke on the way changes nothing: it is tried once more
            // before the pupil hears of it.
            if (read && attempt == 1 && transfer->connectionLost()) continue;
            throw;
        }
        return judged(reply, status, !token_.empty(), transfer->retryAfter());
    }
}

std::unique_ptr<HttpTransfer> RemoteConnection::postLater(const std::string& path,
                                                          const nlohmann::json& body,
                                                          Answered answered) const {
    auto transfer = transferFor(path, body.dump(), 0);
    HttpTransfer* sending = transfer.get();
    // The connection may change (a login) before the reply: what judges it is copied.
    transfer->start(kNoConnection,
                    [sending, answered, sessionSent = !token_.empty()](
                        const QByteArray& reply, long status, std::exception_ptr failed) {
                        nlohmann::json result;
                        try {
                            if (failed) std::rethrow_exception(failed);
                            result = judged(reply, status, sessionSent, sending->retryAfter());
                        } catch (...) {
                            failed = std::current_exception();
                        }
                        answered(result, failed);
                    });
    return transfer;
}

}  // namespace arm::client
