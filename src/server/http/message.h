#pragma once
// A request and its reply as the handlers of both listeners see them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arm::server {

struct Request {
    std::string method;
    std::string path;  // percent-decoded, without the query
    // Names in lower case, in the order they came; few, so read by a walk.
    std::vector<std::pair<std::string, std::string>> headers;
    std::map<std::string, std::string> params;  // query parameters, decoded
    std::vector<std::string> matches;           // groups of the route's pattern
    std::string body;
    std::string remoteAddress;
    // The client's: the peer's, or behind a trusted balancer the one it forwarded.
    std::string clientAddress;

    // The last value of a header (name in any letter case); empty when there is none.
    const std::string& header(std::string_view name) const;
    std::string param(const std::string& name) const;
};

// Slow work a handler handed to threads of their own (a password hash) instead of waiting for it
// on its worker. Whichever comes second, the work's end or the listener's wish to be told,
// resumes the request.
class Pending {
  public:
    void whenDone(std::function<void()> resume);  // the listener
    void done();                                  // the thread that did the work

  private:
    std::mutex mutex_;
    bool done_ = false;
    std::function<void()> resume_;
};

// What a handler says of its request, for the log line and the metrics.
struct Note {
    std::string name;    // the dataset, operation or route; only names known to the server
    int user = 0;        // the user, once known
    std::string detail;  // a few words more ("login failed", the file stored)
};

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string file;  // when set, the body is this file, sent from disk as it is read
    std::optional<std::pair<std::uint64_t, std::uint64_t>> filePart;  // of it: first byte, count
    // Set by a handler that handed slow work over: once `pending` is done the listener runs
    // `then` on a worker to finish the reply, and no worker waits in between.
    std::shared_ptr<Pending> pending;
    std::function<void(Response&, Note&)> then;

    void setContent(std::string content, std::string type) {
        body = std::move(content);
        contentType = std::move(type);
    }
};

// "%D0%90+b" -> the bytes it stands for; `plusIsSpace` in query strings.
std::string percentDecode(const std::string& text, bool plusIsSpace);

}  // namespace arm::server
