// Registration with a mailed confirmation code, password recovery and change. The server draws
// the code and keeps only its hash; new passwords are made, stored and mailed here and never
// returned to the client.
#include <openssl/crypto.h>

#include <algorithm>

#include "core/input_rules.h"
#include "core/mail_texts.h"
#include "core/password.h"
#include "core/text.h"
#include "log.h"
#include "services.h"
#include "waits.h"

namespace arm::server {
namespace {

using nlohmann::json;

std::string codeHash(const std::string& email, const std::string& code) {
    return sha256Hex(email + "\n" + code);
}

std::int64_t count(db::Connection& connection, const std::string& sql,
                   const std::vector<db::Value>& values) {
    return std::get<std::int64_t>(connection.run(sql, values).rows.at(0).at(0));
}

// Limits how often mail goes out on anyone's request: per mailed address (the table's rows for it
// within the window) and per client address (the codes and recoveries it asked for).
void refuseTooMany(Services& s, db::Connection& connection, const std::string& table,
                   const std::string& email, unsigned limit, const std::string& what,
                   const std::string& client) {
    const std::int64_t window = s.settings.limitWindowSeconds;
    if (count(connection,
              "SELECT count(*) FROM " + table +
                  " WHERE email=? AND created > NOW() - INTERVAL ? SECOND",
              {email, window}) >= limit)
        throw ServiceError(
            429, "Слишком много запросов " + what + " для этого адреса. Повторите попытку позже.");
    if (count(connection,
              "SELECT (SELECT count(*) FROM gor_confirmcodes WHERE address=? AND created > NOW() - "
              "INTERVAL ? SECOND) + (SELECT count(*) FROM gor_recoveries WHERE address=? AND "
              "created > NOW() - INTERVAL ? SECOND)",
              {client, window, client, window}) >= s.settings.mailsPerClientAddress)
        throw ServiceError(429,
                           "Слишком много писем запрошено с Вашего адреса в сети. Повторите "
                           "попытку позже.");
}

const char* const kLoginTaken =
    "Такой логин уже существует в БД!\n\rПовторное использование логина не допустимо.";

// An account with this login exists, in whatever letter case.
bool loginTaken(Services& s, db::Connection& connection, const std::string& email) {
    return std::get<std::int64_t>(
               s.catalog.run("QExistsMail", {{"login", email}}, 0, connection).rows.at(0).at(0)) >
           0;
}

// A login is exactly one mailbox, checked before anything is stored or mailed: nothing in it can
// name a second recipient or reach the syntax of a mail's envelope or headers. Every lookup and
// every limit uses this form.
std::string singleAddress(const std::string& typed, const char* emptyMessage) {
    const std::string email = trimSpaces(typed);
    if (email.empty()) throw ServiceError(400, emptyMessage);
    if (!rules::isMailbox(email))
        throw ServiceError(400, "Введенный логин не является электронным адресом почты");
    return email;
}

// False when the mail server could not be reached; its refusal is logged in full and the pupil
// told in words of the system.
bool send(Services& s, const char* subject, const std::string& body, const std::string& to) {
    try {
        // The mail server may take seconds: not on an I/O thread.
        bool sent = false;
        runBlocking([&] {
            sent = MailSend(s.settings.mail, subject, s.settings.mail.senderName, body, to);
        });
        return sent;
    } catch (const MailError& e) {
        countFailure(Failure::Mail);
        logLine(std::string("mail \"") + subject + "\" not sent: " + e.what());
        throw ServiceError(502, "Почтовый сервер не принял письмо. Повторите попытку позже.");
    }
}

// Draws a confirmation code for an address that has no account yet, mails it and keeps its
// hash. The row is stored only once the mail went out: a mail that failed counts toward no limit.
json sendCode(const json& body, RequestContext& context) {
    Services& s = context.services;
    const std::string email = singleAddress(textMember(body, "login"), "Не введен логин (E-Mail)");
    const std::string client = context.clientAddress.substr(0, 64);
    s.lookupMisses.check(client);
    {
        auto connection = s.pool.borrow();
        if (loginTaken(s, *connection, email)) {
            s.lookupMisses.count(client);
            throw ServiceError(409, kLoginTaken);
        }
        refuseTooMany(s, *connection, "gor_confirmcodes", email, s.settings.codesPerAddress,
                      "кода подтверждения", client);
    }
    const std::string code = confirmationCode();
    if (!send(s, "Код подтверждения", confirmationMail(code), email)) return {{"sent", false}};
    s.pool.borrow()->run(
        "INSERT INTO gor_confirmcodes (email, codeHash, created, expires, address) VALUES "
        "(?, ?, NOW(), NOW() + INTERVAL ? SECOND, ?)",
        {email, codeHash(email, code), std::int64_t{s.settings.codeTtlSeconds}, client});
    return {{"sent", true}};
}

// Checks the latest live code of the address, once: the check uses the code up whatever it
// finds, and only the request whose update took it goes on. Returns the code's row.
std::int64_t takeCode(Services& s, const std::string& email, const std::string& code) {
    auto connection = s.pool.borrow();
    const auto latest = connection->run(
        "SELECT id, codeHash, email FROM gor_confirmcodes WHERE " + sameMailbox("email", "?") +
            " AND used=0 AND expires > NOW() ORDER BY id DESC LIMIT 1",
        {email, email});
    if (latest.rows.empty()) throw ServiceError(409, "Неверный код подтверждения!");
    const auto codeID = std::get<std::int64_t>(latest.rows[0][0]);
    if (connection->run("UPDATE gor_confirmcodes SET used=1 WHERE id=? AND used=0", {codeID})
            .rowsAffected != 1)
        throw ServiceError(409, "Неверный код подтверждения!");
    const std::string expected = std::get<std::string>(latest.rows[0][1]);
    const std::string given = codeHash(std::get<std::string>(latest.rows[0][2]), code);
    if (given.size() != expected.size() ||
        CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
        throw ServiceError(409, "Неверный код подтверждения!");
    return codeID;
}

// bcrypt of a new password on the server's bcrypt threads; `then` gets the stored string's
// future and makes the reply (see whenHashed).
template <class Then>
json whenPasswordHashed(RequestContext& context, const std::string& password, Then then) {
    return whenHashed(
        context, "Сервер перегружен, повторите попытку",
        [password] { return HashPassword(password); }, std::move(then));
}

json registerPupil(const json& body, RequestContext& context) {
    Services& s = context.services;
    const std::string typedLogin = textMember(body, "login");
    const std::string typedPassword = passwordMember(body, "password");
    // What the request is stored from, taken out of the body (never the body itself).
    Values account = {{"surname", textMember(body, "surname")},
                      {"name", textMember(body, "name")},
                      {"patronymic", textMember(body, "patronymic")},
                      {"phone", textMember(body, "phone")}};
    Values checked = account;
    checked.insert({{"login", typedLogin}, {"password", typedPassword}});
    requireRules(rules::registrationChecks(), checked);
    const std::string email = singleAddress(typedLogin, "Не введен логин или пароль");
    const std::string password = trimSpaces(typedPassword);
    const std::string code = textMember(body, "code");
    if (password.empty()) throw ServiceError(400, "Не введен логин или пароль");
    const auto integer = [&](const char* name) -> std::int64_t {
        if (!body.contains(name) || !body[name].is_number_integer())
            throw ServiceError(400, std::string("Не задано число ") + name);
        return body[name].get<std::int64_t>();
    };
    const std::int64_t areaID = integer("areaID");
    const std::int64_t schoolID = integer("schoolID");
    {
        auto connection = s.pool.borrow();
        requireSchool(*connection, areaID, schoolID, std::nullopt);
    }
    account.insert({{"login", email}, {"areaid", areaID}, {"schoolid", schoolID}});
    // The code is checked before any bcrypt is spent; it is given back only when the password
    // could not be hashed at all (the bcrypt queue is full), so that the pupil can try again.
    const std::int64_t codeID = takeCode(s, email, code);
    try {
        return whenPasswordHashed(
            context, password,
            [&s, account = std::move(account), email, typedLogin,
             typedPassword](std::future<std::string>& hashed) mutable {
                account["password"] = hashed.get();
                std::int64_t userID;
                {  // no connection is held while mailing
                    auto connection = s.pool.borrow();
                    userID = db::inTransaction(*connection, [&] {
                        if (loginTaken(s, *connection, email)) throw ServiceError(409, kLoginTaken);
                        db::Result inserted;
                        try {
                            inserted = s.catalog.run("QinsertUser", account, 0, *connection);
                        } catch (const db::Error& e) {  // the same login registered at this moment
                            if (e.duplicateKey()) throw ServiceError(409, kLoginTaken);
                            throw;
                        }
                        const auto id = static_cast<std::int64_t>(inserted.insertId);
                        s.catalog.run("QinsertUser4add", {{"iduser", id}}, 0, *connection);
                        return id;
                    });
                }
                send(s, "Регистрация", registrationMail(typedLogin, typedPassword), email);
                return json{{"registered", true}, {"userID", userID}};
            });
    } catch (const ServiceError&) {
        s.pool.borrow()->run("UPDATE gor_confirmcodes SET used=0 WHERE id=?", {codeID});
        throw;
    }
}

// A new password for the account of a login, mailed to the account's own stored address and
// never returned. It is stored before the mail goes out and put back if the mail fails, so that
// no password is mailed that does not hold, and no row stays locked while mailing. Only a
// recovery that was mailed counts toward the limits. Sessions stay: anybody may ask for the
// recovery of any login.
json recover(const json& body, RequestContext& context) {
    Services& s = context.services;
    const std::string typed = textMember(body, "login");
    const std::string email = singleAddress(typed, "Не введен логин ");
    const std::string client = context.clientAddress.substr(0, 64);
    std::int64_t id;
    std::string storedEmail;
    s.lookupMisses.check(client);
    {
        auto connection = s.pool.borrow();
        const auto found = s.catalog.run("ForgotPassword", {{"logins", email}}, 0, *connection);
        if (std::get<std::int64_t>(found.rows.at(0).at(0)) == 0) {
            s.lookupMisses.count(client);
            throw ServiceError(404, "Пользователь с логином " + typed + " не найден в БД");
        }
        id = std::get<std::int64_t>(found.rows[0][2]);
        storedEmail = std::get<std::string>(
            connection->run("SELECT email FROM gor_users WHERE id=?", {id}).rows.at(0).at(0));
        refuseTooMany(s, *connection, "gor_recoveries", storedEmail,
                      s.settings.recoveriesPerAddress, "восстановления пароля", client);
    }
    const std::string password = generatePassword(7);
    return whenPasswordHashed(
        context, password,
        [&s, password, storedEmail, id, client](std::future<std::string>& hashed) {
            const std::string hash = hashed.get();
            std::string previous;
            std::int64_t recovery;
            {
                auto connection = s.pool.borrow();
                db::inTransaction(*connection, [&] {
                    previous = std::get<std::string>(
                        connection
                            ->run("SELECT password FROM gor_users WHERE id=? FOR UPDATE", {id})
                            .rows.at(0)
                            .at(0));
                    s.catalog.run("newPassword", {{"newpassword", hash}, {"id", id}}, 0,
                                  *connection);
                    recovery = static_cast<std::int64_t>(
                        connection
                            ->run("INSERT INTO gor_recoveries (email, created, address) VALUES "
                                  "(?, NOW(), ?)",
                                  {storedEmail, client})
                            .insertId);
                });
            }
            // Put back as it was, unless the password changed again meanwhile.
            const auto undo = [&] {
                auto connection = s.pool.borrow();
                db::inTransaction(*connection, [&] {
                    connection->run("UPDATE gor_users SET password=? WHERE id=? AND password=?",
                                    {previous, id, hash});
                    connection->run("DELETE FROM gor_recoveries WHERE id=?", {recovery});
                });
            };
            bool sent;
            try {
                sent = send(s, "Восстановление пароля", recoveryMail(password), storedEmail);
            } catch (...) {
                undo();
                throw;
            }
            if (!sent) undo();
            return json{{"sent", sent}};
        });
}

// The session's own password, stored as the hash of the trimmed text and mailed as typed.
json changePassword(const json& body, RequestContext& context) {
    Services& s = context.services;
    if (context.sessionUser <= 0) throw noSession();
    const std::string typed = passwordMember(body, "password");
    const std::string password = trimSpaces(typed);
    if (password.empty()) throw ServiceError(400, "Не введен новый пароль");
    return whenPasswordHashed(
        context, password,
        [&s, typed, user = context.sessionUser,
         token = context.token](std::future<std::string>& hashed) {
            const std::string hash = hashed.get();
            std::string email;
            {
                auto connection = s.pool.borrow();
                db::inTransaction(*connection, [&] {
                    s.catalog.run("newPassword",
                                  {{"newpassword", hash}, {"id", std::int64_t{user}}}, 0,
                                  *connection);
                    // Every other session of the account ends; this one stays.
                    s.sessions.endAllOf(*connection, user, token);
                });
                email = std::get<std::string>(
                    connection->run("SELECT email FROM gor_users WHERE id=?", {std::int64_t{user}})
                        .rows.at(0)
                        .at(0));
            }
            return json{{"sent", send(s, "Изменение пароля", passwordChangeMail(typed), email)}};
        });
}

}  // namespace

void addAccountOperations(Operations& out) {
    out["sendCode"] = sendCode;
    out["register"] = registerPupil;
    out["recover"] = recover;
    out["changePassword"] = changePassword;
}

}  // namespace arm::server
