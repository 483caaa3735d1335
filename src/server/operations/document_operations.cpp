// Links to the pupil's own works on the document server: signed, short-lived, for the owner only.
#include <chrono>
#include <regex>

#include "services.h"
#include "signed_links.h"

namespace arm::server {
namespace {

using nlohmann::json;

// An original "untestedwork/<prefix>_<olympiad>_<period>_<user>_1.PDF" or a checked work
// "testedwork/<bodyFile>" that the database lists for the user.
bool ownsWork(db::Connection& connection, int user, const std::string& path) {
    static const std::regex original("^untestedwork/(.*)_([0-9]{1,9})_([0-9]{1,9})_([0-9]{1,9})_1\\.PDF$");
    std::smatch match;
    if (std::regex_match(path, match, original)) {
        if (match[4] != std::to_string(user)) return false;
        return !connection
                    .run("SELECT 1 FROM `gor_untestedwork` W JOIN `gor_educationallist` E ON "
                         "E.`id`=W.`educationallistID` WHERE W.`user_id`=? and "
                         "W.`educationallistID`=? and W.`periodID`=? and E.`PrefixEncrypt`=?",
                         {std::int64_t{user}, std::stoll(match[2]), std::stoll(match[3]),
                          match[1].str()})
                    .rows.empty();
    }
    const std::string checked = "testedwork/";
    if (path.rfind(checked, 0) != 0) return false;
    return !connection
                .run("SELECT 1 FROM `gor_testedwork` WHERE `user_id`=? and `bodyFile`=?",
                     {std::int64_t{user}, path.substr(checked.size())})
                .rows.empty();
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
    const std::int64_t expires =
        std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count() +
        s.settings.linkTtlSeconds;
    return {{"url", encodePath(path) + linkQuery(s.linkSecret, path, expires)},
            {"expires", expires}};
}

}  // namespace

void addDocumentOperations(Operations& out) {
    out["workLink"] = workLink;
}

}  // namespace arm::server
