#include "data_service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>

#include "gzip.h"
#include "health.h"
#include "http_common.h"
#include "log.h"
#include "migrations.h"
#include "outage_log.h"

namespace arm::server {
namespace {

using nlohmann::json;

// Returns an empty string for anything unusable. That cannot pass as a login, because the text it
// is compared with contains at least the colon.
std::string base64Decode(const std::string& text) {
    if (text.empty() || text.size() > 1024 || text.size() % 4 != 0) return "";
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return "";
    // EVP_DecodeBlock returns whole groups of three and counts padding as zero bytes: eight
    // characters ending in "==" give 6, of which 4 are real.
    std::size_t size = static_cast<std::size_t>(n);
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) --size;
    out.resize(size);
    return out;
}

// CRYPTO_memcmp takes the same time wherever the texts differ. The sizes are compared first
// because it reads a.size() bytes from both.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// HTTP Basic with the service credentials, on every request, before its body is read.
void checkServiceCredentials(const Request& req, const Settings& settings) {
    const std::string header = req.header("Authorization");
    const std::string prefix = "Basic ";
    // Stays false for a missing scheme, bad base64 and a wrong password alike, so the reply does
    // not tell which it was.
    bool ok = false;
    if (header.compare(0, prefix.size(), prefix) == 0) {
        const std::string decoded = base64Decode(header.substr(prefix.size()));
        ok = sameText(decoded, settings.serviceUser + ":" + settings.servicePassword);
    }
    if (!ok) throw ServiceError(401, "Неверные учётные данные службы данных");
}

// A kept reply's name: the dataset and its typed values, each value prefixed by its length, so
// that no two calls share one.
std::string sharedKey(const std::string& dataset, const Values& values) {
    std::string key = dataset;
    for (const auto& [name, value] : values) {
        std::string text;
        if (const auto* n = std::get_if<std::int64_t>(&value))
            text = "i" + std::to_string(*n);
        else if (const auto* d = std::get_if<double>(&value))
            text = "d" + std::to_string(*d);
        else if (const auto* t = std::get_if<std::string>(&value))
            text = "t" + *t;
        key += '\n' + name + ' ' + std::to_string(text.size()) + ' ' + text;
    }
    return key;
}

// Replies smaller than about a packet gain nothing from compression.
constexpr std::size_t kCompressedFrom = 1400;

bool sentCompressed(Response& res, const Request& req, std::size_t size) {
    if (size < kCompressedFrom || !acceptsGzip(req.header("Accept-Encoding"))) return false;
    res.headers.emplace_back("Content-Encoding", "gzip");
    res.headers.emplace_back("Vary", "Accept-Encoding");
    return true;
}

// A dataset's reply, in gzip when the client takes it and it is worth it.
void setJsonReply(Response& res, const Request& req, std::string plain) {
    if (sentCompressed(res, req, plain.size())) plain = gzipped(plain, 1);
    res.setContent(std::move(plain), kJsonType);
}

void setJsonReply(Response& res, const Request& req, const SharedReply& kept) {
    if (kept.gzipped.empty()) return setJsonReply(res, req, kept.plain);
    res.setContent(sentCompressed(res, req, kept.plain.size()) ? kept.gzipped : kept.plain,
                   kJsonType);
}

// Work that failed only because its database node could not serve, with nothing of it done
// there (the node refused or undid it, or its connection was never made or was lost on a read),
// is done again on the node the pool has moved to: a node lost from a cluster is felt by no
// pupil when the other nodes are named (db_other_nodes).
template <class Work>
void doneOnAnyNode(const Services& services, Work&& work) {
    for (std::size_t moved = 0;; ++moved) {
        try {
            return work();
        } catch (const db::Error& e) {
            if (moved >= services.pool.otherNodes() || !e.nothingDone()) throw;
        }
    }
}

Listener::Handler onAnyNode(Services& services, Listener::Handler handler) {
    return
        [&services, handler = std::move(handler)](const Request& req, Response& res, Note& note) {
            doneOnAnyNode(services, [&] {
                res = Response{};
                handler(req, res, note);
            });
            databaseOutageServed();
            if (!res.then) return;
            res.then = [&services, then = std::move(res.then)](Response& out, Note& n) {
                doneOnAnyNode(services, [&] { then(out, n); });
            };
        };
}

}  // namespace

void mountDataService(Listener& server, Services& services) {
    server.trustProxies(services.settings.trustedProxies);
    server.measure(services.metrics.requests, services.metrics.dataSeconds);
    for (const auto& [name, entry] : services.catalog.entries())
        services.metrics.requests.add(name);
    static const Operations operations = allOperations();
    for (const auto& [name, operation] : operations) services.metrics.requests.add(name);
    services.metrics.requests.add("health");
    std::string context = services.settings.contextPath;
    if (context.empty() || context.front() != '/') context.insert(context.begin(), '/');
    if (context.back() != '/') context += '/';
    const std::size_t limit = services.settings.maxBodyBytes;
    const auto credentials = [&services](const Request& req) {
        checkServiceCredentials(req, services.settings);
    };

    // Opens (rows) or executes (rows affected) a dataset of the catalog.
    const auto datasetRoute = [&services](bool opening) {
        return [&services, opening](const Request& req, Response& res, Note& note) {
            const json body = parseRequestObject(req);
            if (!body.contains("dataset") || !body["dataset"].is_string())
                throw ServiceError(400, "Не указан набор данных (dataset)");
            const std::string name = body["dataset"].get<std::string>();
            const Entry* entry = services.catalog.find(name);
            (entry != nullptr ? note.name : note.detail) = shortened(name);
            if (entry != nullptr && entry->access != Access::Internal && entry->opens != opening)
                throw ServiceError(400, "Набор данных " + name +
                                            (opening ? " выполняется, а не открывается"
                                                     : " открывается, а не выполняется"));
            if (entry != nullptr && entry->accountLookup) {
                services.lookupMisses.check(req.clientAddress);
                services.lookupMisses.count(req.clientAddress);
            }
            auto connection = services.pool.borrow();
            const int user = services.sessions.userOf(*connection, req.header("X-Session"));
            note.user = user;
            static const json kNoParams = json::object();
            const auto found = body.find("params");
            const json& params = found != body.end() ? *found : kNoParams;
            if (entry == nullptr || !entry->shared)
                return setJsonReply(res, req,
                                    services.catalog.call(name, params, user, *connection));
            const Values values =
                services.catalog.admit(services.catalog.callable(name), params, user, *connection);
            setJsonReply(res, req, *services.sharedReplies.get(sharedKey(name, values), [&] {
                return services.catalog.answer(*entry, values, user, *connection);
            }));
        };
    };
    server.route("POST", context + "open", onAnyNode(services, datasetRoute(true)), limit,
                 credentials);
    server.route("POST", context + "execute", onAnyNode(services, datasetRoute(false)), limit,
                 credentials);

    // For balancers and monitors, without credentials: the database answers and has had every
    // schema change (200), or a short reason why not (503), never more.
    server.route("GET", "/health", [&services](const Request&, Response& res, Note& note) {
        note.name = "health";
        const json health = healthOf(services);
        replyJson(res, health["status"] == "ok" ? 200 : 503, health);
    });

    server.route(
        "POST", context + "([A-Za-z]+)",
        onAnyNode(
            services,
            [&services](const Request& req, Response& res, Note& note) {
                const std::string name = req.matches.at(1);
                const auto it = operations.find(name);
                if (it == operations.end()) {
                    note.detail = shortened(name);
                    throw ServiceError(404, "Неизвестная операция: " + shortened(name));
                }
                note.name = name;
                const json body = req.body.empty() ? json::object() : parseRequestObject(req);
                RequestContext call{services, 0, req.header("X-Session"), req.clientAddress, note};
                if (!call.token.empty()) {
                    auto connection = services.pool.borrow();
                    call.sessionUser = services.sessions.userOf(*connection, call.token);
                    note.user = call.sessionUser;
                }
                const json reply = it->second(body, call);
                if (!call.pending) return replyJson(res, 200, reply);
                res.pending = std::move(call.pending);
                res.then = [then = std::move(call.then)](Response& out, Note&) {
                    replyJson(out, 200, then());
                };
            }),
        limit, credentials);
}

}  // namespace arm::server
