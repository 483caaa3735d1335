// Links to the pupil's own works on the document server: signed, short-lived, for the owner only.
#include <algorithm>
#include <chrono>

#include "services.h"
#include "signed_links.h"
#include "stored_files.h"

namespace arm::server {
namespace {

using nlohmann::json;

// A work the database lists for the user, by its path in the document root.
bool ownsWork(db::Connection& connection, int user, const std::string& path) {
    const auto works = recordedWorks(connection, user);
    return std::find(works.begin(), works.end(), path) != works.end();
}

// {"path": "untestedwork/…"} -> {"url": "<encoded path>?expires=…&signature=…", "expires": …}:
// the workstation puts the document server's address in front and opens it in the browser.
json workLink(const json& body, RequestContext& context) {
    Services& s = context.services;
    if (context.sessionUser <= 0) throw noSession();
    const std::string path = textMember(body, "path");
    {
        auto connection = s.pool.borrow();
        if (!ownsWork(*connection, context.sessionUser, path))
            throw ServiceError(403, "Доступ запрещён: это не Ваша конкурсная работа");
    }
    // By the database's clock, which every process of the region judges links by.
    const std::int64_t expires = s.housekeeping.databaseTime() + s.settings.linkTtlSeconds;
    return {{"url", encodePath(path) + linkQuery(s.linkSecret, path, expires)},
            {"expires", expires}};
}

}  // namespace

void addDocumentOperations(Operations& out) {
    out["workLink"] = workLink;
}

}  // namespace arm::server
