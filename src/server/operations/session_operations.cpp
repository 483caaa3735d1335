// Login and logout. The password is verified here; no reply ever carries a password hash.
#include <nlohmann/json.hpp>

#include "core/password.h"
#include "core/text.h"
#include "services.h"

namespace arm::server {
namespace {

using nlohmann::json;

const char* const kLoginFailed = "Не верный логин или пароль или учетная запись заблокировна";

json login(const json& body, RequestContext& context) {
    Services& s = context.services;
    const std::string login = trimSpaces(textMember(body, "login"));
    const std::string password = textMember(body, "password");  // used exactly as typed

    db::Result account;
    {
        auto connection = s.pool.borrow();
        account = s.catalog.run("Qauthorization", {{"login", login}}, 0, *connection);
    }
    const json failed = {{"userID", -1}, {"fio", ""}, {"message", kLoginFailed}};
    if (account.rows.empty()) return failed;
    const auto& row = account.rows.front();
    const auto* stored = std::get_if<std::string>(&row[2]);
    bool matches;
    try {
        // bcrypt runs on this worker thread with no database connection held.
        matches = CheckPassword(password, stored ? *stored : std::string());
    } catch (const InvalidHashError& e) {
        throw ServiceError(422, e.what());
    }
    if (!matches) return failed;

    const auto userID = static_cast<int>(std::get<std::int64_t>(row[1]));
    auto connection = s.pool.borrow();
    s.catalog.run("LastEnter", {{"userid", std::int64_t{userID}}}, userID, *connection);
    const std::string token = s.sessions.create(*connection, userID);
    return {{"userID", userID}, {"fio", std::get<std::string>(row[3])}, {"token", token}};
}

json logout(const json&, RequestContext& context) {
    if (!context.token.empty()) {
        auto connection = context.services.pool.borrow();
        context.services.sessions.end(*connection, context.token);
    }
    return json::object();
}

}  // namespace

std::string textMember(const json& body, const char* name) {
    if (!body.is_object() || !body.contains(name) || !body[name].is_string())
        throw ServiceError(400, std::string("Не задано текстовое поле ") + name);
    return body[name].get<std::string>();
}

void addSessionOperations(Operations& out) {
    out["login"] = login;
    out["logout"] = logout;
}

}  // namespace arm::server
