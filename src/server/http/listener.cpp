#include "listener.h"

#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "catalog/catalog.h"
#include "cores.h"
#include "file_part.h"
#include "handler_fiber.h"
#include "http_common.h"
#include "log.h"
#include "stream.h"

namespace arm::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A route's path: a pattern, or, when it has no special characters, a plain text compared
// as it is (the data service's routes, taken by every request: a regex costs microseconds).
class PathPattern {
  public:
    explicit PathPattern(const std::string& pattern)
        : plain_(pattern.find_first_of(".[]{}()*+?|^$\\") == std::string::npos), text_(pattern) {
        if (!plain_) regex_ = std::regex(pattern);
    }
    bool match(const std::string& path, std::vector<std::string>* groups = nullptr) const {
        if (plain_) {
            if (path != text_) return false;
            if (groups) groups->assign(1, path);
            return true;
        }
        std::smatch m;
        if (!std::regex_match(path, m, regex_)) return false;
        if (groups) groups->assign(m.begin(), m.end());
        return true;
    }

  private:
    bool plain_;
    std::string text_;
    std::regex regex_;
};

struct Route {
    std::string method;
    PathPattern pattern;
    Listener::Handler handler;
    Listener::UploadStart upload;
    std::size_t bodyLimit;
    Listener::HeadCheck check;
    std::string tooLarge;  // the 413's words
};

Request requestOf(const http::request_header<>& head, const std::string& address) {
    Request req;
    req.method = std::string(head.method_string());
    const std::string target(head.target());
    const auto question = target.find('?');
    req.path = percentDecode(target.substr(0, question), false);
    if (question != std::string::npos) {
        const std::string query = target.substr(question + 1);
        std::size_t at = 0;
        while (at <= query.size()) {
            const auto end = std::min(query.find('&', at), query.size());
            const std::string pair = query.substr(at, end - at);
            const auto eq = pair.find('=');
            if (!pair.empty())
                req.params[percentDecode(pair.substr(0, eq), true)] =
                    eq == std::string::npos ? std::string()
                                            : percentDecode(pair.substr(eq + 1), true);
            at = end + 1;
        }
    }
    req.headers.reserve(static_cast<std::size_t>(std::distance(head.begin(), head.end())));
    for (const auto& field : head) {
        std::string name(field.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace_back(std::move(name), field.value());
    }
    req.remoteAddress = address;
    return req;
}

// What a message the parser refused as malformed is told; nothing for a message that was only
// cut off or never sent.
std::optional<std::string> malformedText(const boost::system::error_code& ec) {
    if (ec.category() != http::make_error_code(http::error::bad_target).category() ||
        ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec == http::error::short_read)
        return std::nullopt;
    const char* text = "неверный формат сообщения";
    switch (static_cast<http::error>(ec.value())) {
        case http::error::bad_line_ending:
            text = "неверный конец строки";
            break;
        case http::error::bad_method:
            text = "неверный метод";
            break;
        case http::error::bad_target:
            text = "неверный адрес запроса";
            break;
        case http::error::bad_version:
            text = "неверная версия HTTP";
            break;
        case http::error::bad_field:
            text = "неверное имя поля заголовка";
            break;
        case http::error::bad_value:
            text = "неверное значение поля заголовка";
            break;
        case http::error::bad_content_length:
            text = "неверная длина тела (Content-Length)";
            break;
        case http::error::bad_transfer_encoding:
            text = "неверное кодирование тела (Transfer-Encoding)";
            break;
        case http::error::bad_chunk:
        case http::error::bad_chunk_extension:
            text = "неверная часть тела (chunked)";
            break;
        case http::error::bad_obs_fold:
            text = "перенос строки внутри поля заголовка";
            break;
        default:
            break;
    }
    return std::string("Неверный запрос: ") + text;
}

// The answer to a request head the parser refused: 414 for a request line too long, 431 for a
// head too large, 400 for anything malformed; nothing for a head cut off or never sent.
std::optional<std::pair<int, std::string>> headRefusal(
    const boost::system::error_code& ec, const http::request_parser<http::empty_body>& head) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        // The request line is taken as soon as it is whole: without it, the line was too long.
        if (head.get().target().empty())
            return std::pair{414, std::string("Слишком длинный адрес запроса")};
        return std::pair{431, std::string("Слишком большой заголовок запроса")};
    }
    if (auto text = malformedText(ec)) return std::pair{400, std::move(*text)};
    return std::nullopt;
}

// A body's length must be known from the head: a transfer coding other than a final chunked
// leaves it open (what follows could be read as another request), and HTTP/1.1 names its host.
void requireFraming(const http::request_header<>& head, bool chunked) {
    if (head.version() >= 11 && head.find(http::field::host) == head.end())
        throw ServiceError(400, "Неверный запрос: нет заголовка Host");
    if (head.find(http::field::transfer_encoding) != head.end() && !chunked)
        throw ServiceError(400, "Неверный запрос: длина тела не определена (Transfer-Encoding)");
}

// A connection as the drain sees it, touched on the connection's strand only.
struct DrainHandle {
    Executor strand;
    // Closes the connection when it waits for a next request of which nothing came yet; empty
    // once the connection is gone.
    std::function<void()> closeIfIdle;
};

// The connections open now, in all and per client address, and what the drain needs of them.
class ConnectionCounts {
  public:
    bool take(const std::string& address, const ListenerLimits& limits) {
        std::lock_guard lock(mutex_);
        auto& mine = perAddress_[address];
        if (total_ >= limits.maxConnections || mine >= limits.maxConnectionsPerAddress) {
            if (mine == 0) perAddress_.erase(address);
            return false;
        }
        ++total_;
        ++mine;
        return true;
    }
    void give(const std::string& address) {
        std::lock_guard lock(mutex_);
        --total_;
        if (--perAddress_[address] == 0) perAddress_.erase(address);
        if (total_ == 0) none_.notify_all();
    }
    void enter(const std::shared_ptr<DrainHandle>& connection) {
        std::lock_guard lock(mutex_);
        between_.insert(connection);
    }
    void leave(const std::shared_ptr<DrainHandle>& connection) {
        std::lock_guard lock(mutex_);
        between_.erase(connection);
    }
    // Each connection waiting for a next request is closed on its strand.
    void closeIdle() {
        std::lock_guard lock(mutex_);
        for (const auto& connection : between_)
            asio::post(connection->strand, [connection] {
                if (connection->closeIfIdle) connection->closeIfIdle();
            });
    }
    bool waitUntilNone(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return none_.wait_until(lock, deadline, [this] { return total_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable none_;
    std::size_t total_ = 0;
    std::map<std::string, std::size_t> perAddress_;
    std::unordered_set<std::shared_ptr<DrainHandle>> between_;
};

}  // namespace

// An I/O thread: its own context, in which its connections live (no other thread runs their
// reads, writes and timers, so none is woken for them), and the handlers running on it now.
struct IoThread {
    asio::io_context context{1};
    // run() serves until stop(), also once the drain has ended every connection.
    asio::executor_work_guard<asio::io_context::executor_type> serving =
        asio::make_work_guard(context);
    std::atomic<unsigned> handlers{0};
};

// The minimum rate of a request body or a reply, judged span by span once the grace time is
// over: each span of the grace time must carry its share. A body that came fast and then
// trickles is cut at the first span that falls short, not only once its average since the start
// does (which a fast start holds off for hours).
class RateFloor {
  public:
    explicit RateFloor(const ListenerLimits& limits)
        : span_(std::max(1u, limits.bodyGraceSeconds)),
          perSecond_(limits.minBodyBytesPerSecond),
          spanStart_(Clock::now()) {}

    // After `got` more bytes: false when the span that just ended fell short.
    bool holds(std::size_t got) {
        bytes_ += got;
        const auto now = Clock::now();
        const double length = std::chrono::duration<double>(now - spanStart_).count();
        if (length < span_) return true;
        const bool enough = grace_ || static_cast<double>(bytes_) >= perSecond_ * length;
        grace_ = false;
        spanStart_ = now;
        bytes_ = 0;
        return enough;
    }

  private:
    const double span_;
    const double perSecond_;
    Clock::time_point spanStart_;
    std::size_t bytes_ = 0;
    bool grace_ = true;  // the first span is not rated
};

struct Listener::Impl {
    static inline const std::string kGet = "GET";
    ListenerLimits limits;
    std::optional<asio::ssl::context> tls;
    // The connections' threads; the acceptor has a thread of its own, so that a handler stuck on
    // an I/O thread never stops the accepting.
    std::vector<std::unique_ptr<IoThread>> ioThreads;
    IoThread accepting;
    asio::io_context& io = accepting.context;
    unsigned nextThread = 0;  // touched by the accept loop only
    asio::thread_pool workers;
    tcp::acceptor acceptor{io};
    // The accept loop and the acceptor's closing run on one strand: the acceptor is not safe
    // for use from two threads at once.
    asio::strand<asio::io_context::executor_type> acceptStrand = asio::make_strand(io);
    std::vector<Route> routes;
    ConnectionCounts counts;
    std::vector<Network> trustedProxies;
    RequestCounts* requestCounts = nullptr;
    Histogram* requestSeconds = nullptr;
    std::atomic<bool> draining{false};
    int port = 0;
    bool acceptFailing = false;  // touched by the accept loop only

    // Handlers running on I/O threads now: one I/O thread is always left to new connections.
    std::atomic<unsigned> handlersOnIo{0};
    // Handlers under way on fibers, running or waiting.
    std::atomic<std::size_t> handlersOnFibers{0};

    explicit Impl(ListenerLimits l) : limits(withThreads(l)), workers(limits.workerThreads) {
        for (unsigned i = 0; i < limits.ioThreads; ++i)
            ioThreads.push_back(std::make_unique<IoThread>());
    }

    // The thread of a new connection: the next in turn that runs no handler now (a handler
    // that does not give its thread back holds that thread's connections until it ends).
    IoThread& threadForConnection() {
        for (std::size_t tried = 0; tried < ioThreads.size(); ++tried) {
            IoThread& next = *ioThreads[nextThread++ % ioThreads.size()];
            if (next.handlers.load(std::memory_order_relaxed) == 0) return next;
        }
        return *ioThreads[nextThread++ % ioThreads.size()];
    }

    IoThread& threadOf(const Executor& strand) {
        const asio::execution_context* context = &strand.get_inner_executor().context();
        for (const auto& thread : ioThreads)
            if (&thread->context == context) return *thread;
        return accepting;  // not reached: every connection lives on an I/O thread
    }

    // One I/O thread per core: a handler waiting for the database gives its thread back, so
    // more threads only wake more often for less work each (more system calls per request, no
    // more requests a second). At least four: with fewer, the one kept free for the other
    // connections sends many handlers to the workers.
    static ListenerLimits withThreads(ListenerLimits l) {
        const unsigned cores = usableCores();
        if (l.ioThreads == 0) l.ioThreads = std::max(4u, cores);
        if (l.workerThreads == 0) l.workerThreads = 2 * cores;
        if (l.fiberHandlers == 0) l.fiberHandlers = ListenerLimits::kFiberHandlers;
        return l;
    }

    // The route of the request (HEAD takes GET's). When there is none, `allowed` names the
    // methods that the routes of its path take, for a 405.
    const Route* find(const Request& req, std::vector<std::string>& matches,
                      std::string& allowed) const {
        const std::string& method = req.method == "HEAD" ? kGet : req.method;
        for (const Route& r : routes)
            if (r.method == method && r.pattern.match(req.path, &matches)) return &r;
        for (const Route& r : routes)
            if (r.pattern.match(req.path) && allowed.find(r.method) == std::string::npos)
                allowed +=
                    (allowed.empty() ? "" : ", ") + r.method + (r.method == kGet ? ", HEAD" : "");
        return nullptr;
    }

    // A handler's work runs on a fiber: at once on this I/O thread while another I/O thread is
    // left free for the other connections, else on a worker; its waits for the database give
    // the thread back. Past the fibers' cap, a worker runs it whole. Its failure is told in the
    // reply.
    template <class Work>
    Task<void> runHandler(Response& res, Work work) {
        auto guarded = replyingFailure(res, std::move(work));
        struct Counted {
            std::atomic<std::size_t>& count;
            ~Counted() { count.fetch_sub(1, std::memory_order_relaxed); }
        } counted{handlersOnFibers};
        if (handlersOnFibers.fetch_add(1, std::memory_order_relaxed) >= limits.fiberHandlers) {
            co_await onWorkers(guarded);
            co_return;
        }
        const Executor strand = co_await asio::this_coro::executor;
        auto fiber =
            std::make_shared<HandlerFiber>(strand, workers, handlersOnIo, threadOf(strand).handlers,
                                           limits.ioThreads - 1, [&guarded] { guarded(); });
        if (fiber->start()) co_return;
        co_await untilCalled(
            [&fiber](std::function<void()> go) { fiber->whenEnded(std::move(go)); });
    }

    // Suspends the connection until `arrange` calls the function it is given, on any thread.
    template <class Arrange>
    static auto untilCalled(Arrange arrange) {
        return asio::async_initiate<decltype(await), void()>(
            [arrange](auto resume) {
                auto shared = std::make_shared<decltype(resume)>(std::move(resume));
                arrange([shared] { asio::dispatch(std::move(*shared)); });
            },
            await);
    }

    // A handler's work with its failure told in the reply.
    template <class Work>
    static auto replyingFailure(Response& res, Work work) {
        return [&res, work] {
            try {
                work();
            } catch (...) {
                replyFailure(res);
            }
        };
    }

    // Runs a handler's work on a worker thread and resumes the connection when it is done.
    Task<void> onWorkers(std::function<void()> work) {
        co_await asio::co_spawn(workers, runWork(std::move(work)), await);
    }

    // A coroutine keeps its parameters in its frame (a lambda's captures would not outlive it).
    static awaitable<void> runWork(std::function<void()> work) {
        work();
        co_return;
    }

    // A reply waiting for work its handler handed over: no thread waits for it; the rest of the
    // handler runs once the work is done.
    Task<void> finishPending(Response& res, Note& note) {
        while (res.pending) {
            const auto pending = std::exchange(res.pending, nullptr);
            const auto then = std::exchange(res.then, nullptr);
            co_await untilCalled(
                [&pending](std::function<void()> go) { pending->whenDone(std::move(go)); });
            co_await runHandler(res, [&] { then(res, note); });
        }
    }

    awaitable<void> accept() {
        for (;;) {
            boost::system::error_code ec;
            Socket socket = co_await acceptor.async_accept(asio::make_strand(io),
                                                           asio::redirect_error(use_awaitable, ec));
            if (ec) {
                if (!acceptor.is_open() || ec == asio::error::operation_aborted) co_return;
                // Out of descriptors and the like: keep serving, but pause instead of spinning
                // until connections close, and say so once.
                if (!acceptFailing) logLine("accepting connections failed: " + ec.message());
                acceptFailing = true;
                asio::steady_timer pause(acceptStrand, std::chrono::milliseconds(50));
                co_await pause.async_wait(asio::redirect_error(use_awaitable, ec));
                continue;
            }
            acceptFailing = false;
            admit(std::move(socket));
        }
    }

    // The connections the kernel has taken but the server not yet: served, not reset with the
    // listening socket. Then it closes. On the accept strand.
    void closeAcceptor() {
        boost::system::error_code ec;
        if (acceptor.is_open()) acceptor.non_blocking(true, ec);
        while (acceptor.is_open()) {
            Socket socket = acceptor.accept(asio::make_strand(io), ec);
            if (ec) break;
            admit(std::move(socket));
        }
        acceptor.close(ec);
    }

    // A connection accepted: served on a strand of its own, or refused over the caps.
    void admit(Socket accepted) {
        boost::system::error_code ec;
        accepted.set_option(tcp::no_delay(true), ec);
        const std::string address = accepted.remote_endpoint(ec).address().to_string();
        if (!counts.take(address, limits)) {
            logOccasionally("over caps",
                            "refused a connection over the connection caps from " + address);
            const auto executor = accepted.get_executor();
            asio::co_spawn(executor, refuse(std::move(accepted)), asio::detached);
            return;
        }
        // Its I/O thread is chosen now that it has come, with a strand of its own there (its
        // timer and its reads never run at once): a thread that took a stuck handler while the
        // accept waited is passed over.
        const auto protocol = accepted.local_endpoint(ec).protocol();
        Socket socket(asio::make_strand(threadForConnection().context));
        const auto handle = accepted.release(ec);
        if (!ec) {
            socket.assign(protocol, handle, ec);
            if (ec) ::close(handle);  // released, so closed by no one else
        }
        if (ec) {
            counts.give(address);
            return;
        }
        const auto executor = socket.get_executor();
        // A close the server does not choose (a deadline passed, the reader too slow) resets
        // the connection: what the kernel still held for it is freed at once. The closes
        // after a whole reply turn this off first (closeGracefully).
        socket.set_option(asio::socket_base::linger(true, 0), ec);
        // Linux doubles the size asked for (room for its bookkeeping): half is asked, so
        // that the buffer is the setting.
        if (limits.sendBufferBytes > 0)
            socket.set_option(
                asio::socket_base::send_buffer_size(static_cast<int>(limits.sendBufferBytes / 2)),
                ec);
        asio::co_spawn(
            executor,
            serve(tls ? tlsTransport(std::move(socket), *tls) : plainTransport(std::move(socket)),
                  address),
            asio::detached);
    }

    // Over the caps: a short refusal in plain HTTP (a TLS client just sees the close).
    Task<void> refuse(Socket socket) {
        if (!tls) {
            Response res;
            replyError(res, 503, "Сервер перегружен, повторите попытку позже");
            Stream stream(plainTransport(std::move(socket)));
            if (co_await write(stream, res, false)) co_await stream.closeGracefully();
        }
    }

    // Reads a body piece by piece: each piece within the grace time, and the whole at no less
    // than the minimum rate once the grace time is over. False when the client failed it.
    template <class Parser, class Piece>
    Task<bool> readBody(Stream& stream, beast::flat_buffer& buffer, Parser& parser, Piece piece,
                        bool& tooLarge) {
        RateFloor floor(limits);
        while (!parser.is_done()) {
            stream.expiresAfter(std::chrono::seconds(limits.bodyGraceSeconds));
            boost::system::error_code ec;
            const std::size_t got = co_await http::async_read_some(stream, buffer, parser,
                                                                   asio::redirect_error(await, ec));
            if (ec == http::error::need_buffer) ec = {};
            if (ec == http::error::body_limit) tooLarge = true;
            // A malformed body (a bad chunk size, say) is answered before the close.
            if (!tooLarge)
                if (auto text = malformedText(ec)) throw ServiceError(400, std::move(*text));
            if (ec) co_return false;
            if (!piece()) co_return false;
            if (!floor.holds(got)) co_return false;
        }
        co_return true;
    }

    Task<void> serve(std::unique_ptr<Transport> transport, std::string address) {
        Stream stream(std::move(transport));
        stream.expiresAfter(std::chrono::seconds(limits.headSeconds));
        if (!co_await stream.start()) {
            counts.give(address);
            co_return;
        }
        beast::flat_buffer buffer;
        bool first = true;
        bool cut = false;  // by the server: a deadline or the minimum rate
        // Between requests the drain closes the connection, unless a next one has begun (a
        // first one always comes: the client has just connected to send it).
        bool waiting = false;
        const auto between = std::make_shared<DrainHandle>(DrainHandle{stream.get_executor(), {}});
        // Nor when its socket already holds the next request's bytes: that one is answered.
        between->closeIfIdle = [&] {
            if (waiting && buffer.size() == 0 && stream.pending() == 0) stream.cancel();
        };
        counts.enter(between);
        for (;;) {
            if (!first && buffer.size() == 0 && draining) break;
            http::request_parser<http::empty_body> head;
            head.header_limit(16 * 1024);
            // Each route's own limit is applied once the head is read.
            head.body_limit(std::numeric_limits<std::uint64_t>::max());
            stream.expiresAfter(
                std::chrono::seconds(first ? limits.headSeconds : limits.idleSeconds));
            waiting = !first;
            first = false;
            boost::system::error_code ec;
            co_await http::async_read_header(stream, buffer, head, asio::redirect_error(await, ec));
            waiting = false;
            if (ec) {
                // A head that breaks the rules is answered before the close (RFC 9112); a
                // closed, idle or too slow one is not.
                if (const auto refusal = headRefusal(ec, head)) {
                    logOccasionally("malformed head", "refused a malformed request head from " +
                                                          address + ": " + ec.message());
                    Response res;
                    replyError(res, refusal->first, refusal->second);
                    co_await write(stream, res, false);
                }
                cut = ec == beast::error::timeout;
                break;
            }
            const auto started = Clock::now();
            Request req = requestOf(head.get(), address);
            req.clientAddress = clientAddress(req, trustedProxies);
            Response res;
            Note note;
            bool keepAlive = head.get().keep_alive();
            bool bodyRead = false;
            std::string allowed;
            const Route* route = find(req, req.matches, allowed);
            try {
                requireFraming(head.get(), head.chunked());
                if (route == nullptr && !allowed.empty()) {
                    res.headers.emplace_back("Allow", allowed);
                    throw ServiceError(405, "Метод " + req.method + " здесь не поддерживается");
                }
                if (route == nullptr) throw ServiceError(404, "Не найдено");
                if (route->check) route->check(req);
                // A declared length over the limit is refused on the head; a chunked body is
                // counted by the parser as it arrives.
                if (head.content_length() && *head.content_length() > route->bodyLimit)
                    throw ServiceError(413, route->tooLarge);
                const bool continues = req.header("expect") == "100-continue";
                if (route->upload) {
                    std::unique_ptr<Upload> upload;
                    co_await runHandler(res, [&] { upload = route->upload(req, note); });
                    if (upload) {
                        if (continues) co_await sendContinue(stream);
                        http::request_parser<http::buffer_body> parser{std::move(head)};
                        parser.body_limit(route->bodyLimit);
                        std::vector<char> piece(64 * 1024);
                        bool tooLarge = false;
                        std::exception_ptr failed;
                        const auto deliver = [&] {
                            auto& body = parser.get().body();
                            const std::size_t got = piece.size() - body.size;
                            try {
                                if (got > 0) upload->data(piece.data(), got);
                            } catch (...) {
                                failed = std::current_exception();
                                return false;
                            }
                            body.data = piece.data();
                            body.size = piece.size();
                            return true;
                        };
                        parser.get().body().data = piece.data();
                        parser.get().body().size = piece.size();
                        bodyRead = co_await readBody(stream, buffer, parser, deliver, tooLarge);
                        if (failed) std::rethrow_exception(failed);
                        if (tooLarge) throw ServiceError(413, route->tooLarge);
                        if (!bodyRead) {  // cut off: nothing to answer, nothing kept
                            cut = true;
                            break;
                        }
                        co_await runHandler(res, [&] { upload->finish(res, note); });
                    }
                } else {
                    if (continues) co_await sendContinue(stream);
                    http::request_parser<http::string_body> parser{std::move(head)};
                    parser.body_limit(route->bodyLimit);
                    bool tooLarge = false;
                    bodyRead = co_await readBody(
                        stream, buffer, parser, [] { return true; }, tooLarge);
                    if (tooLarge) throw ServiceError(413, route->tooLarge);
                    if (!bodyRead) {
                        cut = true;
                        break;
                    }
                    req.body = std::move(parser.get().body());
                    co_await runHandler(res, [&] { route->handler(req, res, note); });
                    if (res.pending) co_await finishPending(res, note);
                }
            } catch (...) {
                replyFailure(res);
            }
            // A body left unread cannot be skipped: the connection ends with this reply, as every
            // connection does once the drain began.
            if (!bodyRead || draining) keepAlive = false;
            account(req, res, note, Clock::now() - started);
            if (!co_await write(stream, res, keepAlive, req.method == "HEAD")) {
                cut = true;
                break;
            }
            if (!keepAlive) break;
        }
        between->closeIfIdle = nullptr;
        counts.leave(between);
        if (!cut) co_await stream.closeGracefully();
        // Else the stream's socket closes as it goes, with the reset set at the accept.
        counts.give(address);
    }

    // The request's log line, its count and its time.
    void account(const Request& req, const Response& res, const Note& note, Clock::duration took) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        // What the client wrote is cut: a megabyte of path makes no megabyte of log.
        std::string line =
            req.clientAddress + " " + shortened(req.method) + " " + shortened(req.path, 160);
        for (const std::string* word : {&note.name, &note.detail})
            if (!word->empty()) line += " " + shortened(*word, 160);
        if (note.user > 0) line += " user " + std::to_string(note.user);
        logRequest(line + " " + std::to_string(res.status) + " " + std::to_string(ms) + "ms");
        if (requestCounts) requestCounts->count(note.name, res.status);
        if (requestSeconds) requestSeconds->observe(std::chrono::duration<double>(took).count());
    }

    // "Expect: 100-continue": the client waits for this before it sends the body.
    Task<void> sendContinue(Stream& stream) {
        http::response<http::empty_body> go{http::status::continue_, 11};
        boost::system::error_code ec;
        co_await http::async_write(stream, go, asio::redirect_error(await, ec));
    }

    // A reply to HEAD is the head alone, with the length of the body it leaves out.
    Task<bool> write(Stream& stream, Response& res, bool keepAlive, bool headOnly = false) {
        boost::system::error_code ec;
        const auto prepare = [&](auto& out) {
            out.result(static_cast<unsigned>(res.status));
            out.version(11);
            out.keep_alive(keepAlive);
            if (!res.contentType.empty()) out.set(http::field::content_type, res.contentType);
            // What is said to be a PDF or a picture is never run as a page.
            out.set("X-Content-Type-Options", "nosniff");
            for (const auto& [name, value] : res.headers) out.set(name, value);
            out.prepare_payload();
        };
        if (!res.file.empty()) {
            http::response<http::basic_file_body<FilePart>> out;
            if (res.filePart) out.body().file().setPart(res.filePart->first, res.filePart->second);
            out.body().open(res.file.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                prepare(out);
                co_return co_await send(stream, out, headOnly);
            }
            replyError(res, 404, "Документ не найден");
        }
        http::response<http::string_body> out;
        out.body() = std::move(res.body);
        prepare(out);
        co_return co_await send(stream, out, headOnly);
    }

    // Sends a reply piece by piece as the reader takes it: each piece within the grace time, and
    // the whole at no less than the minimum rate once the grace time is over, so that a reader
    // taking a large file at a trickle is cut. False when the reader failed it.
    template <class Message>
    Task<bool> send(Stream& stream, Message& out, bool headOnly) {
        http::serializer<false, typename Message::body_type, typename Message::fields_type> writer{
            out};
        if (headOnly) {
            stream.expiresAfter(std::chrono::seconds(limits.bodyGraceSeconds));
            boost::system::error_code ec;
            co_await http::async_write_header(stream, writer, asio::redirect_error(await, ec));
            co_return !ec;
        }
        RateFloor floor(limits);
        while (!writer.is_done()) {
            stream.expiresAfter(std::chrono::seconds(limits.bodyGraceSeconds));
            boost::system::error_code ec;
            const std::size_t sent =
                co_await http::async_write_some(stream, writer, asio::redirect_error(await, ec));
            if (ec) co_return false;
            if (!floor.holds(sent)) co_return false;
        }
        co_return true;
    }
};

Listener::Listener(const std::string& cert, const std::string& key, ListenerLimits limits)
    : impl_(std::make_unique<Impl>(limits)) {
    if (!cert.empty() || !key.empty()) {
        impl_->tls.emplace(asio::ssl::context::tls_server);
        impl_->tls->set_options(asio::ssl::context::default_workarounds |
                                asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                                asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        // TLS 1.2 with forward secrecy and authenticated encryption only (no RSA key exchange, no
        // CBC), in the server's order of preference; TLS 1.3 keeps its own suites.
        SSL_CTX* context = impl_->tls->native_handle();
        if (SSL_CTX_set_cipher_list(context,
                                    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") !=
            1)
            throw std::runtime_error("cannot set the TLS ciphers");
        SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
        boost::system::error_code ec;
        impl_->tls->use_certificate_chain_file(cert, ec);
        if (!ec) impl_->tls->use_private_key_file(key, asio::ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot load the TLS certificate " + cert);
    }
}

Listener::~Listener() {
    stop();
}

void Listener::route(const std::string& method, const std::string& pattern, Handler handler,
                     std::size_t bodyLimit, HeadCheck check) {
    impl_->routes.push_back({method,
                             PathPattern(pattern),
                             std::move(handler),
                             {},
                             bodyLimit,
                             std::move(check),
                             "Запрос слишком велик"});
}

void Listener::upload(const std::string& pattern, UploadStart start, std::size_t bodyLimit,
                      const std::string& tooLarge) {
    impl_->routes.push_back(
        {"POST", PathPattern(pattern), {}, std::move(start), bodyLimit, {}, tooLarge});
}

bool Listener::bind(const std::string& host, unsigned port, std::string* why) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        if (why != nullptr) *why = host + " is not an IP address";
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    // A wide queue of waiting connections: a whole region connects at once.
    if (!ec) acceptor.listen(4096, ec);
    if (ec) {
        if (why != nullptr) {
            *why = ec.message();
            if (!why->empty()) (*why)[0] = static_cast<char>(std::tolower((*why)[0]));
        }
        acceptor.close(ec);
        return false;
    }
    impl_->port = acceptor.local_endpoint().port();
    asio::co_spawn(impl_->acceptStrand, impl_->accept(), asio::detached);
    return true;
}

int Listener::port() const {
    return impl_->port;
}

void Listener::run() {
    std::vector<std::thread> others;
    for (const auto& thread : impl_->ioThreads)
        others.emplace_back([&context = thread->context] { context.run(); });
    impl_->io.run();
    for (auto& t : others) t.join();
}

void Listener::stop() {
    stopAccepting();
    impl_->io.stop();
    for (const auto& thread : impl_->ioThreads) thread->context.stop();
    impl_->workers.stop();
}

void Listener::trustProxies(std::vector<Network> proxies) {
    impl_->trustedProxies = std::move(proxies);
}

void Listener::measure(RequestCounts& counts, Histogram& seconds) {
    impl_->requestCounts = &counts;
    impl_->requestSeconds = &seconds;
}

void Listener::stopAccepting() {
    impl_->draining = true;
    asio::post(impl_->acceptStrand, [this] { impl_->closeAcceptor(); });
}

void Listener::closeIdle() {
    impl_->counts.closeIdle();
}

bool Listener::waitUntilIdle(std::chrono::steady_clock::time_point deadline) {
    return impl_->counts.waitUntilNone(deadline);
}

}  // namespace arm::server
