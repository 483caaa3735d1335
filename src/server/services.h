#pragma once
// What every request handler of the server shares.
#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "address_limit.h"
#include "bcrypt_pool.h"
#include "catalog/catalog.h"
#include "cores.h"
#include "database.h"
#include "housekeeping.h"
#include "http/listener.h"
#include "metrics.h"
#include "migrations.h"
#include "sessions.h"
#include "settings.h"
#include "shared_replies.h"
#include "upload_slots.h"

namespace arm::server {

struct Services {
    explicit Services(Settings s)
        : settings(std::move(s)),
          pool(settings.database(), settings.dbPoolSize),
          catalog(settings.answerGraceSeconds),
          sessions(settings.sessionIdleSeconds),
          linkSecret(settings.linkSecret.empty() ? randomHex(32) : settings.linkSecret),
          bcrypt(settings.bcryptThreads > 0 ? settings.bcryptThreads : usableCores(),
                 settings.bcryptWaitSeconds),
          uploads(settings.uploadBudgetBytes),
          lookupMisses(settings.lookupMissesPerAddress, settings.limitWindowSeconds),
          sharedReplies(settings.sharedReplySeconds),
          housekeeping(pool, settings.sessionIdleSeconds, settings.limitWindowSeconds) {}

    Settings settings;
    db::Pool pool;
    Catalog catalog;
    Sessions sessions;
    // Key of the signed links to works: the setting, else one drawn for this process.
    const std::string linkSecret;
    BcryptPool bcrypt;
    Metrics metrics;
    UploadSlots uploads;
    AddressLimit lookupMisses;
    SharedReplies sharedReplies;
    // The schema changes this program knows, as found at its start: an upgrade that replaces
    // the folder under a running process does not change what the process serves with. Empty:
    // the folder is read when needed.
    std::vector<Migration> migrations;
    Housekeeping housekeeping;  // last: it goes first, before the pool it uses
};

struct RequestContext {
    Services& services;
    int sessionUser;            // 0 without a live session
    std::string token;          // as sent in X-Session
    std::string clientAddress;  // as resolved through the trusted proxies
    Note& note;                 // for the request's log line
    // Set by an operation that handed slow work over (see whenHashed): the reply is what `then`
    // returns once `pending` is done.
    std::shared_ptr<Pending> pending;
    std::function<nlohmann::json()> then;
};

// Runs `hash` on the bcrypt threads while the request holds no worker; `then` gets its result as
// a ready future (get() gives the value or throws the hash's exception) on a worker and makes the
// reply. Refuses with 503 `busy` when the bcrypt queue is too long. The operation returns what
// this returns.
template <class Hash, class Then>
nlohmann::json whenHashed(RequestContext& context, const std::string& busy, Hash hash, Then then) {
    using Result = std::invoke_result_t<Hash>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(hash));
    auto result = std::make_shared<std::future<Result>>(task->get_future());
    context.pending = context.services.bcrypt.submit([task] { (*task)(); }, busy);
    context.then = [result, then = std::move(then)]() mutable { return then(*result); };
    return nullptr;
}

// A composite operation: POST <context>/<name> with a JSON object, answering a JSON object.
using Operation = std::function<nlohmann::json(const nlohmann::json& body, RequestContext&)>;
using Operations = std::map<std::string, Operation>;

void addSessionOperations(Operations& out);
void addAccountOperations(Operations& out);
void addDocumentOperations(Operations& out);

// The transport limits of the data service's listener, from the settings. Workers run handlers
// that wait for the database: by default as many as it lends connections.
inline ListenerLimits listenerLimits(const Settings& s) {
    return {s.ioThreads,        s.httpThreads > 0 ? s.httpThreads : s.dbPoolSize,
            s.headSeconds,      s.idleSeconds,
            s.bodyGraceSeconds, s.minBodyBytesPerSecond,
            s.maxConnections,   s.maxConnectionsPerAddress};
}

// The document server's: the same, with its send buffers capped (its replies are files).
inline ListenerLimits documentListenerLimits(const Settings& s) {
    ListenerLimits limits = listenerLimits(s);
    limits.sendBufferBytes = s.docSendBufferBytes;
    return limits;
}

// The admin listener's: a scrape now and then, from the monitoring alone.
inline ListenerLimits adminListenerLimits(const Settings& s) {
    ListenerLimits limits = listenerLimits(s);
    limits.ioThreads = limits.workerThreads = 2;
    limits.maxConnections = limits.maxConnectionsPerAddress = 64;
    return limits;
}

inline Operations allOperations() {
    Operations out;
    addSessionOperations(out);
    addAccountOperations(out);
    addDocumentOperations(out);
    return out;
}

// Reads a text member of an operation's body; refuses a missing or non-text one.
std::string textMember(const nlohmann::json& body, const char* name);
// Reads a password member; refuses a NUL in it, where bcrypt would stop reading the password.
std::string passwordMember(const nlohmann::json& body, const char* name);

}  // namespace arm::server
