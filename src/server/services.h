#pragma once
// What every request handler of the server shares.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bcrypt_pool.h"
#include "http/listener.h"
#include "catalog/catalog.h"
#include "database.h"
#include "sessions.h"
#include "settings.h"

namespace arm::server {

struct Services {
    explicit Services(Settings s)
        : settings(std::move(s)),
          pool(db::Config{settings.dbHost, settings.dbPort, settings.dbUser, settings.dbPassword,
                          settings.dbName, std::min(5u, settings.dbTimeoutSeconds),
                          settings.dbTimeoutSeconds, settings.dbWaitSeconds, settings.dbSyncWait},
               settings.dbPoolSize),
          catalog(settings.answerGraceSeconds),
          sessions(settings.sessionIdleSeconds),
          linkSecret(settings.linkSecret.empty() ? randomHex(32) : settings.linkSecret),
          bcrypt(settings.bcryptThreads > 0 ? settings.bcryptThreads
                                             : std::max(1u, std::thread::hardware_concurrency()),
                 std::min(settings.bcryptQueue, std::max(1u, settings.httpThreads / 2))) {}

    Settings settings;
    db::Pool pool;
    Catalog catalog;
    Sessions sessions;
    // Key of the signed links to works: the setting, else one drawn for this process.
    const std::string linkSecret;
    BcryptPool bcrypt;
};

struct RequestContext {
    Services& services;
    int sessionUser;            // 0 without a live session
    std::string token;          // as sent in X-Session
    std::string clientAddress;  // the peer's IP address
};

// A composite operation: POST <context>/<name> with a JSON object, answering a JSON object.
using Operation = std::function<nlohmann::json(const nlohmann::json& body, RequestContext&)>;
using Operations = std::map<std::string, Operation>;

void addSessionOperations(Operations& out);
void addAccountOperations(Operations& out);
void addDocumentOperations(Operations& out);

// The transport limits of a listener, from the settings.
inline ListenerLimits listenerLimits(const Settings& s) {
    return {s.httpThreads, s.headSeconds, s.idleSeconds, s.bodyGraceSeconds, s.minBodyBytesPerSecond,
            s.maxConnections, s.maxConnectionsPerAddress};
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

}  // namespace arm::server
