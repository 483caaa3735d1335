#pragma once
// The one connection of the workstation to the data service: JSON requests over HTTP(S) with
// Qt Network; the calling window's flow waits for the answer while its thread keeps running (see
// RequestWait).
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ClientSettings.h"

namespace arm::client {

class HttpTransfer;

// A failed request: the text is what the error dialog shows. status is the server's refusal
// (0 when no reply came); retryAfterSeconds is when the server asked to be tried again (0: it
// did not say).
class RequestError : public std::runtime_error {
  public:
    explicit RequestError(const std::string& text, long refusal = 0, long retryAfter = 0)
        : std::runtime_error(text), status(refusal), retryAfterSeconds(retryAfter) {}
    long status;
    long retryAfterSeconds;
    // Worth sending again as it stands: no reply came, or the server was busy or unavailable.
    bool transient() const {
        return status == 0 || status == 408 || status == 429 || status >= 500;
    }
};

// The server no longer knows the session (logout, idle expiry, a block, a password change).
class SessionEnded : public RequestError {
  public:
    using RequestError::RequestError;
};

// A reply's JSON; discarded (is_discarded()) when it is malformed or nested too deep to handle.
nlohmann::json parseReply(const QByteArray& reply);

// Raises the refusal a reply with an error status carries: its "error" text (SessionEnded when
// it names an ended session and one was sent), else the bare status; a Retry-After is said in
// words too.
[[noreturn]] void raiseRefusal(long status, const QByteArray& reply, bool sessionSent,
                               long retryAfterSeconds = 0);

class RemoteConnection {
  public:
    explicit RemoteConnection(const ClientSettings& settings);

    QString host() const { return host_; }
    int port() const { return port_; }
    void setServer(const QString& host, int port);

    // The session token sent as X-Session after login; empty before.
    void setSessionToken(const std::string& token) { token_ = token; }
    const std::string& sessionToken() const { return token_; }

    // POSTs a JSON object to <context>/<path> and returns the reply's object; a failure to
    // connect and every non-2xx reply raise RequestError with the text to show, SessionEnded
    // when the server refused the session. The exchange is bounded by the settings' timeouts
    // for its kind, or by timeoutSeconds when given, and ends early once *cancel is true.
    // Safe to call from any thread on a copy of the connection.
    nlohmann::json post(const std::string& path, const nlohmann::json& body,
                        long timeoutSeconds = 0, const std::atomic<bool>* cancel = nullptr) const;
    // The same without waiting: `answered` runs on this thread with the reply's object, or with
    // the error post() would raise. The request is given up when the returned transfer goes.
    using Answered = std::function<void(const nlohmann::json& reply, std::exception_ptr failed)>;
    [[nodiscard]] std::unique_ptr<HttpTransfer> postLater(const std::string& path,
                                                          const nlohmann::json& body,
                                                          Answered answered) const;

  private:
    std::unique_ptr<HttpTransfer> transferFor(const std::string& path, const std::string& payload,
                                              long timeoutSeconds) const;
    const ClientSettings& settings_;
    QString host_;
    int port_;
    std::string token_;
};

}  // namespace arm::client
