#include "http_common.h"

#include <sys/socket.h>

#include <chrono>

#include "catalog/catalog.h"
#include "database.h"
#include "log.h"

namespace arm::server {

Listener::Listener(const std::string& cert, const std::string& key, unsigned threads) {
    if (!cert.empty() || !key.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        if (!tls->is_valid()) throw std::runtime_error("cannot load the TLS certificate " + cert);
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    auto& server = server_;
    std::shared_ptr<int> socket = socket_;
    server->set_socket_options([socket](socket_t sock) {
        httplib::default_socket_options(sock);
        *socket = sock;
    });
    server->set_tcp_nodelay(true);
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Replies that httplib makes itself (unknown path, body too large) also carry a JSON error.
    server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const char* text = res.status == 413   ? "Запрос слишком велик"
                           : res.status == 404 ? "Не найдено"
                                               : "Ошибка запроса";
        replyError(res, res.status, text);
    });
}

bool Listener::bind(const std::string& host, unsigned port) {
    port_ = port == 0 ? server_->bind_to_any_port(host.c_str())
                      : (server_->bind_to_port(host.c_str(), static_cast<int>(port))
                             ? static_cast<int>(port)
                             : -1);
    if (port_ <= 0) return false;
    // The library listens with a queue of 5; widen it, or connections are dropped at peaks.
    if (*socket_ >= 0) ::listen(*socket_, 4096);
    return true;
}

void replyJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void replyError(httplib::Response& res, int status, const std::string& message,
                const std::string& reason) {
    nlohmann::json body = {{"error", message}};
    if (!reason.empty()) body["reason"] = reason;
    replyJson(res, status, body);
}

void guarded(const httplib::Request& req, httplib::Response& res,
             const std::function<void(std::string& what)>& handler) {
    const auto started = std::chrono::steady_clock::now();
    std::string what;
    try {
        handler(what);
    } catch (const ServiceError& e) {
        replyError(res, e.status(), e.what(), e.reason());
    } catch (const db::Error& e) {
        logLine("database error " + std::to_string(e.code()) + ": " + e.what());
        const bool unreachable = e.code() == 0 || e.code() >= 2000;
        replyError(res, unreachable ? 503 : 500,
                   unreachable ? "База данных недоступна, повторите попытку позже"
                               : "Ошибка базы данных (код " + std::to_string(e.code()) + ")");
    } catch (const nlohmann::json::exception&) {
        replyError(res, 400, "Неверный формат запроса: ожидается JSON");
    } catch (const std::exception& e) {
        logLine(std::string("internal error: ") + e.what());
        replyError(res, 500, "Внутренняя ошибка сервера");
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    logLine(req.method + " " + req.path + (what.empty() ? "" : " " + what) + " " +
            std::to_string(res.status) + " " + std::to_string(ms) + "ms");
}

}  // namespace arm::server
