#include "http_common.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "core/json_depth.h"
#include "database.h"
#include "log.h"
#include "metrics.h"
#include "outage_log.h"

namespace arm::server {

nlohmann::json parseRequestObject(const Request& req) {
    // A page of another site can make its visitors' browsers post a form (plain text, URL-encoded
    // or multipart) here without asking them; a JSON body it cannot send without the browser's
    // preflight, which this service never answers.
    const std::string& given = req.header("Content-Type");
    std::string type = lowerAscii(given.substr(0, given.find(';')));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    if (type != "application/json")
        throw ServiceError(
            415, "Тело запроса должно быть в формате JSON (Content-Type: application/json)");
    const std::string& body = req.body;
    if (!jsonDepthWithin(body))
        throw ServiceError(400, "Неверный запрос: слишком глубокая вложенность JSON");
    auto parsed = nlohmann::json::parse(body);
    if (!parsed.is_object()) throw ServiceError(400, "Тело запроса должно быть объектом JSON");
    return parsed;
}

std::string clientAddress(const Request& req, const std::vector<Network>& trustedProxies) {
    const std::string forwarded = req.header("X-Forwarded-For");
    if (forwarded.empty()) return req.remoteAddress;
    // The header counts only when the peer itself lies in one of trustedProxies, since a client
    // can write whatever it likes there.
    if (std::none_of(trustedProxies.begin(), trustedProxies.end(),
                     [&](const Network& n) { return n.contains(req.remoteAddress); }))
        return req.remoteAddress;
    // "a, b" gives " b", then "b". Without a comma rfind returns npos, and npos + 1 is 0, so the
    // whole text is taken. A text of spaces ends up empty and yields the peer's address.
    std::string last = forwarded.substr(forwarded.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? req.remoteAddress : last;
}

void replyJson(Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    // The default error handler would throw on malformed UTF-8, and from replyFailure that
    // exception would escape; here the bad bytes become U+FFFD.
    res.setContent(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJsonType);
}

void replyError(Response& res, int status, const std::string& message, const std::string& reason) {
    nlohmann::json body = {{"error", message}};
    if (!reason.empty()) body["reason"] = reason;
    replyJson(res, status, body);
}

void replyFailure(Response& res) {
    res.file.clear();
    res.filePart.reset();
    try {
        throw;
    } catch (const ServiceError& e) {
        replyError(res, e.status(), e.what(), e.reason());
        // Said to programs too, so that they neither retry at once nor wait longer than needed.
        if (e.retryAfter() > 0)
            res.headers.emplace_back("Retry-After", std::to_string(e.retryAfter()));
        if (e.status() == 401)
            res.headers.emplace_back("WWW-Authenticate",
                                     "Basic realm=\"arm-server\", charset=\"UTF-8\"");
    } catch (const db::Error& e) {
        // A deadlock or a cluster's certification failure that outlasted the retries: writes of
        // the same rows kept crossing. Nothing was stored; the same request may simply be sent
        // again in a moment.
        countFailure(db::transient(e) ? Failure::Conflict : Failure::Database);
        if (db::transient(e)) {
            logLine("conflict " + std::to_string(e.code()) + " outlasted the retries: " + e.what());
            replyError(res, 503, "Конфликт одновременных изменений, повторите попытку");
            res.headers.emplace_back("Retry-After", "1");
            return;
        }
        if (e.nodeNotReady()) {
            logLine("database node cannot serve now (" + std::to_string(e.code()) +
                    "): " + e.what());
            replyError(res, 503, "База данных недоступна, повторите попытку позже");
            res.headers.emplace_back("Retry-After", "1");
            return;
        }
        const bool unreachable = e.unreachable();
        if (unreachable)
            databaseOutageRefused(std::to_string(e.code()) + ": " + e.what());
        else
            logLine("database error " + std::to_string(e.code()) + ": " + e.what());
        replyError(res, unreachable ? 503 : 500,
                   unreachable ? "База данных недоступна, повторите попытку позже"
                               : "Ошибка базы данных (код " + std::to_string(e.code()) + ")");
    } catch (const nlohmann::json::exception&) {
        replyError(res, 400, "Неверный формат запроса: ожидается JSON");
    } catch (const std::exception& e) {
        logLine(std::string("internal error: ") + e.what());
        replyError(res, 500, "Внутренняя ошибка сервера");
    } catch (...) {
        replyError(res, 500, "Внутренняя ошибка сервера");
    }
}

}  // namespace arm::server
