// Login and logout. The password is verified here; no reply ever carries a password hash.
#include <algorithm>
#include <future>

#include <nlohmann/json.hpp>

#include "core/password.h"
#include "core/text.h"
#include "services.h"

namespace arm::server {
namespace {

using nlohmann::json;

const char* const kLoginFailed = "Не верный логин или пароль или учетная запись заблокировна";

// The guessing limits, each a kind of failure within the window counted up to and with the
// attempt `upTo`: over one of them the attempt is dropped and the refusal says how long to wait.
// The three are counted by one statement: each login pays one round trip for them.
void refuseWhenGuessing(Services& s, db::Connection& connection, const std::string& login,
                        const std::string& address, std::int64_t upTo) {
    const std::int64_t window = s.settings.limitWindowSeconds;
    // Each row says its limit first: the rows of a union come in no promised order.
    const auto failures = [](const char* limit, const char* where) {
        return std::string("SELECT ") + limit +
               ", count(*), IFNULL(TIMESTAMPDIFF(SECOND, NOW(), MIN(created) + INTERVAL ? "
               "SECOND), 0) FROM gor_loginfailures WHERE " +
               where + " AND created > NOW() - INTERVAL ? SECOND AND id<=?";
    };
    // The lock a pupil meets is his own address's guesses at his login; a stranger's guesses
    // elsewhere lock it only at a much higher count.
    static const std::string sql = failures("0", "login=? AND address=?") + " UNION ALL " +
                                   failures("1", "login=?") + " UNION ALL " +
                                   failures("2", "address=?");
    const auto counted = connection.run(sql, {window, login, address, window, upTo,  //
                                              window, login, window, upTo,           //
                                              window, address, window, upTo});
    const unsigned limits[] = {s.settings.failedLoginsPerLoginAndAddress,
                               s.settings.failedLoginsPerLogin, s.settings.failedLoginsPerAddress};
    std::int64_t failed[3] = {}, secondsLeft[3] = {};
    for (const auto& row : counted.rows) {
        const auto limit = std::get<std::int64_t>(row.at(0));
        failed[limit] = std::get<std::int64_t>(row.at(1));
        secondsLeft[limit] = std::get<std::int64_t>(row.at(2));
    }
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        if (failed[i] <= limits[i]) continue;
        connection.run("DELETE FROM gor_loginfailures WHERE id=?", {upTo});
        const auto minutes = std::max<std::int64_t>(1, (secondsLeft[i] + 59) / 60);
        throw ServiceError(429, "Слишком много неудачных попыток входа. Повторите вход через " +
                                    std::to_string(minutes) + " мин.");
    }
}

// At most `bytes` bytes of UTF-8 text, never cutting a character in two.
std::string utf8Prefix(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

// The bcrypt work of a login that has no account, so that both answer in the same time.
const std::string& decoyHash() {
    static const std::string hash = HashPassword(randomHex(16));
    return hash;
}

// The attempt's place among the failures, given back when the password was right or not checked.
void giveBack(Services& s, std::int64_t attempt) {
    s.pool.borrow()->run("DELETE FROM gor_loginfailures WHERE id=?", {attempt});
}

// The login once its password was checked; its log line says whose, or that it failed.
json loggedIn(Services& s, const db::Result& account, std::int64_t attempt,
              std::future<bool>& checked, Note& note) {
    bool matches;
    try {
        matches = checked.get() && !account.rows.empty();
    } catch (const InvalidHashError& e) {  // the stored hash is broken: no guess to count
        giveBack(s, attempt);
        throw ServiceError(422, e.what());
    }
    if (!matches) {
        note.detail = "login failed";
        return {{"userID", -1}, {"fio", ""}, {"message", kLoginFailed}};
    }
    giveBack(s, attempt);
    auto connection = s.pool.borrow();
    const auto& row = account.rows.front();
    const auto userID = static_cast<int>(std::get<std::int64_t>(row[1]));
    note.user = userID;
    s.catalog.run("LastEnter", {{"userid", std::int64_t{userID}}}, userID, *connection);
    const std::string token = s.sessions.create(*connection, userID);
    return {{"userID", userID}, {"fio", std::get<std::string>(row[3])}, {"token", token}};
}

json login(const json& body, RequestContext& context) {
    Services& s = context.services;
    const std::string login = trimSpaces(textMember(body, "login"));
    const std::string password = passwordMember(body, "password");  // used exactly as typed
    s.bcrypt.admit(kLoginBusy);  // a storm of logins costs the database nothing while refused

    // The attempt takes its place among the failures before the password is checked, so that
    // guesses sent in parallel meet the limit as well; a success gives the place back.
    const std::string loginKey = utf8Prefix(login, 128);
    db::Result account;
    std::int64_t attempt;
    {
        auto connection = s.pool.borrow();
        const std::string address = context.clientAddress.substr(0, 64);
        attempt = static_cast<std::int64_t>(
            connection
                ->run(
                    "INSERT INTO gor_loginfailures (login, address, created) VALUES (?, ?, NOW())",
                    {loginKey, address})
                .insertId);
        refuseWhenGuessing(s, *connection, loginKey, address, attempt);
        account = s.catalog.run("Qauthorization", {{"login", login}}, 0, *connection);
    }
    const auto* stored =
        account.rows.empty() ? &decoyHash() : std::get_if<std::string>(&account.rows[0][2]);
    const std::string hash = stored ? *stored : std::string();
    try {
        // bcrypt runs on its own threads, with no database connection or worker held.
        return whenHashed(
            context, kLoginBusy, [password, hash] { return CheckPassword(password, hash); },
            // The note lives with the request, which waits for this.
            [&s, account, attempt, &note = context.note](std::future<bool>& checked) {
                return loggedIn(s, account, attempt, checked, note);
            });
    } catch (const ServiceError&) {  // the password was not checked at all
        giveBack(s, attempt);
        throw;
    }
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

std::string passwordMember(const json& body, const char* name) {
    std::string password = textMember(body, name);
    if (password.find('\0') != std::string::npos)
        throw ServiceError(400, "Пароль содержит недопустимый символ");
    return password;
}

void addSessionOperations(Operations& out) {
    out["login"] = login;
    out["logout"] = logout;
}

}  // namespace arm::server
