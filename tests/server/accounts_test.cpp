// Registration with a mailed code, password recovery and change, over the wire.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>

#include "smtp_fixture.h"
#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

// Drives registration, password recovery and password change through the server's HTTP operations,
// with a mail fixture in place of a real mailbox. A test asks for a code or a new password, reads
// it out of the last mail that smtp holds, sends it back, and then checks the reply, the database
// rows and whether a login succeeds. gtest builds a new fixture for each test, so mail counts
// start afresh. A login with a wrong password shows as a userID of -1 in the reply, whereas a
// refused request shows as a 4xx or 5xx status.
class Accounts : public ::testing::Test {
  protected:
    // Declared before server because the server's settings are taken from it while server is being
    // built. Members are destroyed in reverse order, so the server also goes away before the mail
    // server it talks to.
    test::SmtpServer smtp;
    test::TestServer server{[this](server::Settings& s) { s.mail = smtp.settings(); }};

    // The six digits of the last mail, or the 8-letter password.
    std::string lastMailed(const std::string& pattern) {
        // A mail must have arrived before this is called: back() on an empty list is undefined.
        // The body is decoded from Windows-1251 before the pattern is tried on it.
        const auto mails = smtp.mails();
        const std::string body = test::fromWindows1251(test::bodyBytes(mails.back().raw));
        std::smatch match;
        EXPECT_TRUE(std::regex_search(body, match, std::regex(pattern))) << body;
        // The pattern needs one group, and what it caught is returned. The match points into the
        // local body, so the conversion to std::string makes the copy that outlives it. Without a
        // match the expectation above has failed and the result is an empty string.
        return match[1];
    }
    // Only the login and the code vary. The spaces matter: the first test expects the blank phone
    // stored unchanged, and the password stored without the space on either side.
    json registration(const std::string& login, const std::string& code) {
        return {{"areaID", 1},     {"schoolID", 101},          {"surname", "Новикова"},
                {"name", "Ольга"}, {"patronymic", "Петровна"}, {"phone", "(+7)          "},
                {"login", login},  {"password", " Secret1 "},  {"code", code}};
    }
    // For queries such as count(*) or max(id) that give one integer. No row makes at() throw, and
    // a value of another type makes std::get throw, so a wrong query fails the test instead of
    // reading as 0.
    std::int64_t scalar(const std::string& sql) {
        return std::get<std::int64_t>(server.database.run(sql).rows.at(0).at(0));
    }
};

// The lookups that need no session are limited per client address by their misses: past the
// limit the address is told in words how long to wait, and the server serves on.
TEST(LookupLimits, MissesFromOneAddressAreRefusedPastTheLimit) {
    const struct {
        const char* what;
        std::function<test::Reply(test::TestServer&)> miss;
        int missStatus;
    } cases[] = {
        {"a login looked up",
         [](test::TestServer& s) {
             return s.open("QExistsMail", {{"login", "ivanov@demo.arm"}});
         },
         200},
        {"an unknown login to recover",
         [](test::TestServer& s) {
             return s.post("recover", {{"login", "nobody@demo.arm"}});
         },
         404},
        {"a taken login asked for a code",
         [](test::TestServer& s) {
             return s.post("sendCode", {{"login", "ivanov@demo.arm"}});
         },
         409},
    };
    for (const auto& c : cases) {
        test::TestServer server([](server::Settings& s) { s.lookupMissesPerAddress = 5; });
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.miss(server).status, c.missStatus) << c.what << " " << i;
        const auto refused = c.miss(server);
        EXPECT_EQ(refused.status, 429) << c.what;
        EXPECT_NE(refused.raw.find("Повторите попытку через 15 мин."), std::string::npos)
            << refused.raw;
        EXPECT_EQ(server.open("Qarea", json::object()).status, 200) << "still serving";
    }
}

TEST_F(Accounts, RegistrationWithTheMailedCode) {
    // The login goes out with a space on either side; the envelope checked below must hold the
    // bare address.
    const auto sent = server.post("sendCode", {{"login", " new@demo.arm "}});
    ASSERT_EQ(sent.status, 200) << sent.raw;
    EXPECT_EQ(sent.body["sent"], true);
    // Looks for the word in the whole raw reply, so a field of that name would be found at any
    // depth.
    EXPECT_EQ(sent.raw.find("code"), std::string::npos) << "the code never reaches the client";
    EXPECT_EQ(smtp.mails().back().envelope["to"], json::array({"new@demo.arm"}));
    EXPECT_EQ(test::decodedHeader(smtp.mails().back().raw, "Subject"), "Код подтверждения");
    // The regex needs \+ for a literal plus; a bare + would repeat the quote before it. The tags
    // on both sides make sure that the number has exactly six digits.
    const std::string code = lastMailed("<font size=\"\\+2\">([0-9]{6})</font>");
    EXPECT_EQ(server.database.run("SELECT codeHash FROM gor_confirmcodes").rows.size(), 1u);

    // The login is typed with the same spaces as when the code was asked for, and still finds that
    // code.
    const auto done = server.post("register", registration(" new@demo.arm ", code));
    ASSERT_EQ(done.status, 200) << done.raw;
    const auto id = done.body["userID"].get<std::int64_t>();
    // The reply's id must be that of the newest account row, and the next check wants exactly one
    // companion row in gor_users4add for it.
    EXPECT_EQ(scalar("SELECT max(id) FROM gor_users"), id);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_users4add WHERE usersID=" + std::to_string(id)), 1);
    const auto row =
        server.database
            .run("SELECT email, surname, phone, roleID, isActive FROM gor_users WHERE id=?", {id})
            .rows[0];
    EXPECT_EQ(std::get<std::string>(row[0]), "new@demo.arm");
    EXPECT_EQ(std::get<std::string>(row[1]), "Новикова");
    EXPECT_EQ(std::get<std::string>(row[2]), "(+7)          ");
    // The login mail carries the login and the password as typed; the trimmed password logs in.
    const std::string mailed = test::fromWindows1251(test::bodyBytes(smtp.mails().back().raw));
    // Two spaces stand before the address: one belongs to the mail's own text, the other was typed
    // with the login. The password line below works the same way.
    EXPECT_NE(mailed.find("Ваш логин:  new@demo.arm "), std::string::npos);
    EXPECT_NE(mailed.find("Ваш пароль:  Secret1 "), std::string::npos);
    EXPECT_EQ(
        server.post("login", {{"login", "new@demo.arm"}, {"password", "Secret1"}}).body["userID"],
        id);
    // Login compares the password as sent. Registration stored "Secret1", so the form with spaces,
    // though it is the one the mail shows, is refused.
    EXPECT_EQ(
        server.post("login", {{"login", "new@demo.arm"}, {"password", " Secret1 "}}).body["userID"],
        -1);
}

TEST_F(Accounts, WrongCodeOrTakenLoginWritesNothing) {
    ASSERT_EQ(server.post("sendCode", {{"login", "new@demo.arm"}}).status, 200);
    const std::string code = lastMailed("<font size=\"\\+2\">([0-9]{6})</font>");
    const std::string wrong = code == "999999" ? "100000" : "999999";
    const auto refused = server.post("register", registration("new@demo.arm", wrong));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body["error"], "Неверный код подтверждения!");
    // The code is checked once: the right one no longer works either.
    EXPECT_EQ(server.post("register", registration("new@demo.arm", code)).status, 409);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_users WHERE email='new@demo.arm'"), 0);
    // A login that exists (any role, blocked too, any letter case) gets no code, and one taken
    // after its code was mailed is refused even with the right code.
    EXPECT_EQ(server.post("sendCode", {{"login", "sidorov@demo.arm"}}).status, 409);
    ASSERT_EQ(server.post("sendCode", {{"login", "newcomer@demo.arm"}}).status, 200);
    const std::string mailed = lastMailed("<font size=\"\\+2\">([0-9]{6})</font>");
    server.database.run(
        "UPDATE gor_users SET email='Newcomer@demo.arm' WHERE email='sidorov@demo.arm'");
    const auto taken = server.post("register", registration("newcomer@demo.arm", mailed));
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.body["error"],
              "Такой логин уже существует в БД!\n\rПовторное использование логина не допустимо.");
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_users WHERE email='newcomer@demo.arm'"), 1);
    // An expired code is refused.
    ASSERT_EQ(server.post("sendCode", {{"login", "late@demo.arm"}}).status, 200);
    const std::string late = lastMailed("<font size=\"\\+2\">([0-9]{6})</font>");
    server.database.run("UPDATE gor_confirmcodes SET expires = NOW() - INTERVAL 1 SECOND");
    EXPECT_EQ(server.post("register", registration("late@demo.arm", late)).status, 409);
}

TEST_F(Accounts, MailingOneAddressIsLimited) {
    // Five codes to one address are allowed and the sixth request gets 429. Another address is
    // still served afterwards, so the count is kept for each address.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(server.post("sendCode", {{"login", "spam@demo.arm"}}).status, 200);
    const auto sixth = server.post("sendCode", {{"login", "spam@demo.arm"}});
    EXPECT_EQ(sixth.status, 429);
    EXPECT_FALSE(sixth.body.value("error", "").empty());
    EXPECT_EQ(server.post("sendCode", {{"login", "other@demo.arm"}}).status, 200);
    // Recoveries have a lower limit of their own: three pass and the fourth is refused. The
    // replies of these three are not looked at here; the mail count below shows that they were
    // sent.
    for (int i = 0; i < 3; ++i) server.post("recover", {{"login", "petrova@demo.arm"}});
    EXPECT_EQ(server.post("recover", {{"login", "petrova@demo.arm"}}).status, 429);
    // 5 codes to the first address, 1 to the other and 3 recoveries make 9, so the two refused
    // requests mailed nothing.
    EXPECT_EQ(smtp.mails().size(), 9u);
}

TEST_F(Accounts, RecoveryMailsANewPasswordThatAloneLogsIn) {
    const auto unknown = server.post("recover", {{"login", " nobody@demo.arm"}});
    EXPECT_EQ(unknown.status, 404);
    // The error repeats the login as typed, with its leading space, hence the two spaces before
    // the address.
    EXPECT_EQ(unknown.body["error"], "Пользователь с логином  nobody@demo.arm не найден в БД");
    // A blocked account is reset and mailed too, and still cannot log in.
    ASSERT_EQ(server.post("recover", {{"login", "sidorov@demo.arm"}}).body["sent"], true);
    const std::string blocked = lastMailed("<font size=\"\\+2\">([A-Y]{8})</font>");
    // The password is the right one from the mail, so only the block can be the reason for -1.
    EXPECT_EQ(
        server.post("login", {{"login", "sidorov@demo.arm"}, {"password", blocked}}).body["userID"],
        -1);
    // A normal account: the reply has no password; only the mailed one works.
    const auto reply = server.post("recover", {{"login", " petrova@demo.arm "}});
    ASSERT_EQ(reply.status, 200) << reply.raw;
    // The whole body is compared, not just the sent field, so any added field, such as the new
    // password, would fail the test.
    EXPECT_EQ(reply.body, json({{"sent", true}}));
    EXPECT_EQ(smtp.mails().back().envelope["to"], json::array({"petrova@demo.arm"}));
    EXPECT_EQ(test::decodedHeader(smtp.mails().back().raw, "Subject"), "Восстановление пароля");
    const std::string password = lastMailed("<font size=\"\\+2\">([A-Y]{8})</font>");
    // The old password stops working as soon as the new one has been mailed, without waiting for a
    // first login with the new one.
    EXPECT_EQ(server.post("login", {{"login", "petrova@demo.arm"}, {"password", "Petrova2026"}})
                  .body["userID"],
              -1);
    EXPECT_EQ(server.post("login", {{"login", "petrova@demo.arm"}, {"password", password}})
                  .body["userID"],
              1205);
}

TEST_F(Accounts, ChangeOfTheSessionsOwnPassword) {
    // Without a session token there is no account to change, so the answer is 403 whatever the
    // password.
    EXPECT_EQ(server.post("changePassword", {{"password", "x"}}).status, 403);
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    // Spaces alone count as no password, because the new password is trimmed before it is stored.
    EXPECT_EQ(server.post("changePassword", {{"password", "   "}}, token).body["error"],
              "Не введен новый пароль");
    // The trailing space shows both forms: the mail quotes the password as typed, while the login
    // below works with the trimmed "NewPass1".
    const auto changed = server.post("changePassword", {{"password", "NewPass1 "}}, token);
    ASSERT_EQ(changed.status, 200) << changed.raw;
    EXPECT_EQ(changed.body["sent"], true);
    EXPECT_EQ(smtp.mails().back().envelope["to"], json::array({"ivanov@demo.arm"}));
    // The space before the closing tag is part of the search, so a mail quoting the trimmed
    // password would not match.
    EXPECT_NE(
        test::fromWindows1251(test::bodyBytes(smtp.mails().back().raw)).find("NewPass1 </font>"),
        std::string::npos);
    EXPECT_EQ(server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "NewPass1"}})
                  .body["userID"],
              1204);
    EXPECT_EQ(server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}})
                  .body["userID"],
              -1);
}

// A login is its address in any letter case, but never with other accents.
TEST_F(Accounts, LetterCaseDoesNotMatterAccentsDo) {
    for (const std::string spelling :
         {"pétrova@demo.arm", "petrová@demo.arm", "PETRÓVA@demo.arm"}) {
        const auto recovered = server.post("recover", {{"login", spelling}});
        EXPECT_EQ(recovered.status, 404) << spelling;
        EXPECT_EQ(
            server.post("login", {{"login", spelling}, {"password", "Petrova2026"}}).body["userID"],
            -1)
            << spelling;
        EXPECT_EQ(server.open("QExistsMail", {{"login", spelling}}).body["rows"][0][0], 0)
            << spelling;
    }
    EXPECT_TRUE(smtp.mails().empty());
    for (const std::string spelling :
         {"petrova@demo.arm", "Petrova@demo.arm", "PETROVA@DEMO.ARM"}) {
        EXPECT_EQ(
            server.post("login", {{"login", spelling}, {"password", "Petrova2026"}}).body["userID"],
            1205)
            << spelling;
        EXPECT_EQ(server.open("QExistsMail", {{"login", spelling}}).body["rows"][0][0], 1);
        // No second account for another spelling: not even a code is mailed for it.
        const auto code = server.post("sendCode", {{"login", spelling}});
        EXPECT_EQ(code.status, 409) << spelling;
        EXPECT_EQ(
            code.body["error"],
            "Такой логин уже существует в БД!\n\rПовторное использование логина не допустимо.");
    }
    EXPECT_TRUE(smtp.mails().empty());
    // A new account is stored under its lower-cased login, and found by any spelling.
    ASSERT_EQ(server.post("sendCode", {{"login", "New.Pupil@Demo.arm"}}).status, 200);
    const std::string code = lastMailed("<font size=\"\\+2\">([0-9]{6})</font>");
    auto account = registration("NEW.PUPIL@demo.arm", code);
    account["password"] = "Secret1";
    ASSERT_EQ(server.post("register", account).status, 200);
    EXPECT_EQ(server.database
                  .run("SELECT email, loginKey FROM gor_users WHERE email='new.pupil@demo.arm'")
                  .rows,
              (std::vector<std::vector<db::Value>>{
                  {std::string("new.pupil@demo.arm"), std::string("new.pupil@demo.arm")}}));
    server.login("New.Pupil@demo.arm", "Secret1");
    // Accounts told apart by letter case alone before logins ignored it: each keeps its own
    // spelling, and another spelling reaches neither.
    server.database.run(
        "INSERT INTO gor_users (roleID, surname, name, patronymic, phone, email, caseTwin, "
        "password, areaID, schoolID, isActive) SELECT roleID, surname, name, patronymic, phone, "
        "'PETROVA@demo.arm', 1, password, areaID, schoolID, isActive FROM gor_users WHERE id=1205");
    server.database.run("UPDATE gor_users SET caseTwin=1 WHERE id=1205");
    const auto twin = std::get<std::int64_t>(
        server.database
            .run("SELECT id FROM gor_users WHERE email='PETROVA@demo.arm' COLLATE utf8mb4_bin")
            .rows.at(0)
            .at(0));
    for (const auto& [spelling, id] :
         {std::pair<std::string, std::int64_t>{"petrova@demo.arm", 1205},
          {"PETROVA@demo.arm", twin},
          {"Petrova@demo.arm", -1}})
        EXPECT_EQ(
            server.post("login", {{"login", spelling}, {"password", "Petrova2026"}}).body["userID"],
            id)
            << spelling;
    EXPECT_EQ(server.open("QExistsMail", {{"login", "Petrova@demo.arm"}}).body["rows"][0][0], 2);
}

// Spaces of any kind around a login are trimmed; none may stand inside it.
TEST_F(Accounts, UnicodeSpacesAreTrimmedNeverKept) {
    EXPECT_EQ(server
                  .post("login",
                        {{"login", "\u00a0petrova@demo.arm\u2003 "}, {"password", "Petrova2026"}})
                  .body["userID"],
              1205);
    auto account = registration("new\u00a0pupil@demo.arm", "000000");
    const auto refused = server.post("register", account);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body["error"], "Введенный логин не является электронным адресом почты");
}

TEST_F(Accounts, ALoginIsOneAddress) {
    const std::string withNul("petrova@demo.arm\0x@y", 20);
    for (const std::string& login :
         {std::string("petrova@demo.arm, x@y"), std::string("a@x;b@y"), std::string("a b@x"),
          std::string("a@x\nb@y"), std::string("a@x\rRcpt: b@y"), withNul,
          std::string("no-at.demo.arm"), std::string("a@@x"),
          // what would reach the SMTP syntax of the envelope
          std::string("x@demo.arm>NOTIFY=NEVER"), std::string("a<b>@demo.arm"),
          std::string("\"a b\"@demo.arm"), std::string("petrova\u00a0@demo.arm"),
          std::string("petrova@demo")}) {
        for (const char* operation : {"sendCode", "recover"}) {
            const auto refused = server.post(operation, {{"login", login}});
            EXPECT_EQ(refused.status, 400) << operation << " " << login;
            EXPECT_EQ(refused.body["error"],
                      "Введенный логин не является электронным адресом почты");
        }
        EXPECT_EQ(server.post("register", registration(login, "123456")).status, 400) << login;
    }
    EXPECT_TRUE(smtp.mails().empty());
    // Refused requests never count toward the owner's limit.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(server.post("recover", {{"login", "petrova@demo.arm"}}).status, 200);
    EXPECT_EQ(server.post("recover", {{"login", "petrova@demo.arm"}}).status, 429);
}

// bcrypt reads a password up to its first NUL: a password with one is refused wherever it is
// typed, never silently cut short.
TEST_F(Accounts, APasswordWithANulIsRefused) {
    const std::string withNul("Ivanov2026\0anything", 19);
    const auto loggedIn =
        server.post("login", {{"login", "ivanov@demo.arm"}, {"password", withNul}});
    EXPECT_EQ(loggedIn.status, 400) << loggedIn.raw;
    EXPECT_FALSE(loggedIn.body.contains("token"));
    auto newAccount = registration("new@demo.arm", "000000");
    newAccount["password"] = std::string("Secret1\0x", 9);
    EXPECT_EQ(server.post("register", newAccount).status, 400);
    const std::string token = server.login("petrova@demo.arm", "Petrova2026");
    EXPECT_EQ(server.post("changePassword", {{"password", std::string("New\0", 4)}}, token).status,
              400);
    server.login("petrova@demo.arm", "Petrova2026");  // unchanged
    EXPECT_TRUE(smtp.mails().empty());
}

TEST_F(Accounts, RecoveryMailsTheStoredAddressAndStoresOnlyWhatWasMailed) {
    // A trailing line break is trimmed; the mail goes to the account's own address.
    const auto reply = server.post("recover", {{"login", "petrova@demo.arm\r\n"}});
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(smtp.mails().back().envelope["to"], json::array({"petrova@demo.arm"}));
    const std::string password = lastMailed("<font size=\"\\+2\">([A-Y]{8})</font>");
    EXPECT_EQ(server.post("login", {{"login", "petrova@demo.arm"}, {"password", password}})
                  .body["userID"],
              1205);
    // A mail server that fails: the password stays as it was, and nothing is counted.
    test::TestServer broken([](server::Settings& s) {
        // Port 1 of the local machine plays a mail server that cannot be reached.
        s.mail.host = "127.0.0.1";
        s.mail.port = 1;
    });
    // Empties the table first, so that the zero expected at the end speaks of the failed recovery
    // alone.
    broken.database.run("DELETE FROM gor_recoveries");
    const auto failed = broken.post("recover", {{"login", "petrova@demo.arm"}});
    // Either outcome will do: a 502, or a reply saying that nothing was sent. The status is tested
    // first, so an error body without a sent field is not searched for one.
    EXPECT_TRUE(failed.status == 502 || failed.body["sent"] == false) << failed.raw;
    EXPECT_EQ(broken.post("login", {{"login", "petrova@demo.arm"}, {"password", "Petrova2026"}})
                  .body["userID"],
              1205);
    // A recovery whose mail failed must not use up one of the few that the address is allowed.
    EXPECT_EQ(std::get<std::int64_t>(
                  broken.database.run("SELECT count(*) FROM gor_recoveries").rows.at(0).at(0)),
              0);
}

TEST_F(Accounts, ANewPasswordEndsTheOtherSessions) {
    // Two logins to one account give two independent sessions, and the password is then changed
    // from the first.
    const std::string here = server.login("ivanov@demo.arm", "Ivanov2026");
    const std::string elsewhere = server.login("ivanov@demo.arm", "Ivanov2026");
    ASSERT_EQ(server.post("changePassword", {{"password", "NewPass1"}}, here).status, 200);
    const auto ended = server.open("GeneralData", {{"id", 1204}}, elsewhere);
    EXPECT_EQ(ended.status, 403);
    // The reason tells an ended session from other refusals that also answer 403.
    EXPECT_EQ(ended.body["reason"], "session");
    EXPECT_EQ(server.open("GeneralData", {{"id", 1204}}, here).status, 200);
    // A recovery ends none: anybody may ask for one, and a pupil in the middle of a test keeps
    // his session.
    ASSERT_EQ(server.post("recover", {{"login", "ivanov@demo.arm"}}).status, 200);
    EXPECT_EQ(server.open("GeneralData", {{"id", 1204}}, here).status, 200);
}

// Nobody can use the organisation's mailbox to spam: codes and recoveries are limited per client
// address too, a code goes only to a login without an account, and a mail that failed leaves
// nothing behind.
TEST(AccountMail, LimitedPerClientAndStoredOnlyOnceMailed) {
    test::SmtpServer smtp;
    test::TestServer server([&](server::Settings& s) {
        s.mail = smtp.settings();
        s.mailsPerClientAddress = 4;
        s.set("trusted_proxies", "127.0.0.1");
    });
    const auto from = [&](const std::string& client, const char* operation,
                          const std::string& login) {
        httplib::Client http("127.0.0.1", server.dataPort());
        http.set_basic_auth("vazuv", "Pelmazu604!81");
        const auto reply = http.Post((std::string("/datasnap/") + operation).c_str(),
                                     {{"X-Forwarded-For", client}}, json{{"login", login}}.dump(),
                                     "application/json");
        return reply ? reply->status : 0;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(from("10.0.0.1", "sendCode", "new" + std::to_string(i) + "@demo.arm"), 200);
    ASSERT_EQ(from("10.0.0.1", "recover", "petrova@demo.arm"), 200);
    EXPECT_EQ(from("10.0.0.1", "sendCode", "other@demo.arm"), 429) << "codes and recoveries count";
    EXPECT_EQ(from("10.0.0.1", "recover", "ivanov@demo.arm"), 429);
    EXPECT_EQ(from("10.0.0.2", "sendCode", "other@demo.arm"), 200) << "another client";
    EXPECT_EQ(smtp.mails().size(), 5u);

    // A mail server that refuses: the pupil reads why in Russian, and no code is kept.
    test::TestServer refusing([&](server::Settings& s) {
        s.mail = smtp.settings();
        s.mail.password = "wrong";
    });
    const auto refused = refusing.post("sendCode", {{"login", "new@demo.arm"}});
    EXPECT_EQ(refused.status, 502) << refused.raw;
    EXPECT_EQ(refused.body["error"], "Почтовый сервер не принял письмо. Повторите попытку позже.");
    const auto recovery = refusing.post("recover", {{"login", "petrova@demo.arm"}});
    EXPECT_EQ(recovery.status, 502) << recovery.raw;
    EXPECT_EQ(refusing.post("login", {{"login", "petrova@demo.arm"}, {"password", "Petrova2026"}})
                  .body["userID"],
              1205)
        << "the password stays when its mail failed";
    for (const char* table : {"gor_confirmcodes", "gor_recoveries"})
        EXPECT_EQ(
            refusing.database.run(std::string("SELECT count(*) FROM ") + table).rows.at(0).at(0),
            db::Value(std::int64_t{0}))
            << table;
}

// A registration spends no bcrypt before its code is right.
TEST_F(Accounts, AWrongCodeCostsNoHash) {
    // Taken just before the loop, with no login in between, since checking a password needs bcrypt
    // too and would move the counter.
    const auto before = server.services().bcrypt.submitted();
    for (int i = 0; i < 20; ++i) {
        const auto reply = server.post("register", registration("new@demo.arm", "000000"));
        EXPECT_EQ(reply.status, 409);
        EXPECT_EQ(reply.body["error"], "Неверный код подтверждения!");
    }
    // bcrypt is slow by design. If hashing came before the code check, each of the 20 wrong
    // guesses would cost the server one hash.
    EXPECT_EQ(server.services().bcrypt.submitted(), before);
}

TEST_F(Accounts, ConcurrentRegistrationsUseTheCodeOnce) {
    ASSERT_EQ(server.post("sendCode", {{"login", "twin@demo.arm"}}).status, 200);
    const std::string code = lastMailed("<font size=\"\\+2\">([0-9]{6})</font>");
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves. That is why no lock is needed.
    std::vector<test::Reply> replies(8);
    // The index is captured by value, because the loop goes on changing it while the threads run;
    // everything else is shared by reference.
    for (std::size_t i = 0; i < replies.size(); ++i)
        threads.emplace_back(
            [&, i] { replies[i] = server.post("register", registration("twin@demo.arm", code)); });
    // The replies may be read only after every thread has finished writing.
    for (auto& t : threads) t.join();
    int registered = 0;
    for (const auto& reply : replies) {
        if (reply.status == 200) {
            ++registered;
        } else {
            // The losers must fail on the code, not on a taken login: whoever comes first uses the
            // code up, and the other seven find none.
            EXPECT_EQ(reply.body["error"], "Неверный код подтверждения!") << reply.raw;
        }
    }
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_users WHERE email='twin@demo.arm'"), 1);
}

}  // namespace
}  // namespace arm
