// Mail over a real SMTP server with STARTTLS and AUTH LOGIN.
#include <gtest/gtest.h>

#include "core/mail_texts.h"
#include "core/password.h"
#include "mail.h"
#include "smtp_fixture.h"

namespace arm {
namespace {

// Sends mail through server::MailSend to an SMTP fixture and reads back the envelope and raw
// message it received. The first test follows a message from its subject and HTML body to the
// encoded headers and windows-1251 bytes; the second checks that failed sends deliver nothing,
// whether they throw MailError or return false. The last covers the password and confirmation code
// generators, which need no server.
TEST(Mail, SentOverStartTlsWithItsHeadersAndBodyExact) {
    test::SmtpServer smtp;
    const std::string body = confirmationMail("123456");
    ASSERT_TRUE(
        server::MailSend(smtp.settings(), "Код подтверждения", "Тевмир", body, "pupil@demo.arm"));
    const auto mails = smtp.mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto& mail = mails[0];
    EXPECT_EQ(mail.envelope["tls"], true);
    EXPECT_EQ(mail.envelope["login"], "olymp@tevmir.test");
    EXPECT_EQ(mail.envelope["from"], "olymp@tevmir.test");
    EXPECT_EQ(mail.envelope["to"], nlohmann::json::array({"pupil@demo.arm"}));
    EXPECT_EQ(test::header(mail.raw, "Content-Type"), "text/html; charset=windows-1251");
    EXPECT_EQ(test::header(mail.raw, "MIME-Version"), "1.0");
    EXPECT_EQ(test::header(mail.raw, "To"), "pupil@demo.arm");
    EXPECT_EQ(test::decodedHeader(mail.raw, "Subject"), "Код подтверждения");
    EXPECT_EQ(test::decodedHeader(mail.raw, "From"), "Тевмир <olymp@tevmir.test>");
    // The first check ties the bytes to the server's own converter; the next decodes them with the
    // fixture's, which would show a character lost in conversion.
    EXPECT_EQ(test::bodyBytes(mail.raw), server::toWindows1251(body));
    EXPECT_EQ(test::fromWindows1251(test::bodyBytes(mail.raw)), body);
    // The body is the organisation's text.
    EXPECT_EQ(body,
              "<P align=\"center\"><B>Код подтверждения:</B></P><P align=\"center\"><B><font "
              "size=\"+2\">123456"
              "</font></B></P><p align=\"center\"><Font color=\"blue\">Это письмо создано "
              "автоматически. Не "
              "отвечайте на него.</font></p><p align=\"center\"><Font color=\"blue\">Если это "
              "письмо адресовано "
              "не Вам, удалите его.</font></p>");
    // A list of recipients.
    ASSERT_TRUE(
        server::MailSend(smtp.settings(), "Регистрация", "Тевмир", "x", "a@demo.arm; b@demo.arm"));
    // Index 1, because the fixture still holds the first mail. The list is split at the semicolon
    // and the space after it is dropped.
    EXPECT_EQ(smtp.mails()[1].envelope["to"], nlohmann::json::array({"a@demo.arm", "b@demo.arm"}));
}

TEST(Mail, FailuresAsSpecified) {
    test::SmtpServer plain(false);  // offers no STARTTLS
    EXPECT_THROW(server::MailSend(plain.settings(), "s", "n", "b", "pupil@demo.arm"),
                 server::MailError)
        << "the mailbox password is never sent in the clear";
    EXPECT_TRUE(plain.mails().empty());

    test::SmtpServer smtp;
    auto wrongPassword = smtp.settings();
    wrongPassword.password = "guess";
    EXPECT_THROW(server::MailSend(wrongPassword, "s", "n", "b", "pupil@demo.arm"),
                 server::MailError);
    auto nobodyListens = smtp.settings();
    nobodyListens.port = 1;
    EXPECT_FALSE(server::MailSend(nobodyListens, "s", "n", "b", "pupil@demo.arm"));
    EXPECT_THROW(server::MailSend(smtp.settings(), "s\r\nBcc: x@evil", "n", "b", "pupil@demo.arm"),
                 server::MailError);
    EXPECT_THROW(server::MailSend(smtp.settings(), "s", "n", "b", " "), server::MailError);
    // Nothing a recipient holds reaches the envelope's syntax.
    for (const char* to :
         {"x@demo.arm>NOTIFY=NEVER", "a<b>@demo.arm", "a@demo.arm\r\nRCPT TO:<b@x.y>"})
        EXPECT_THROW(server::MailSend(smtp.settings(), "s", "n", "b", to), server::MailError) << to;
    EXPECT_TRUE(smtp.mails().empty());
}

TEST(Mail, GeneratedPasswords) {
    // The result is one character longer than the argument: 7 gives 8 and 0 gives 1, while -1
    // gives an empty string.
    EXPECT_EQ(generatePassword(7).size(), 8u);
    EXPECT_EQ(generatePassword(0).size(), 1u);
    EXPECT_EQ(generatePassword(-1), "");
    std::string many;
    for (int i = 0; i < 200; ++i) many += generatePassword(49);
    int seen[26] = {};
    for (char c : many) {
        // These must be ASSERTs: a character out of range would index outside seen.
        ASSERT_GE(c, 'A');
        ASSERT_LE(c, 'Y');
        ++seen[c - 'A'];
    }
    EXPECT_EQ(seen['Z' - 'A'], 0);
    // The standard deviation is about 20, so 250 lies more than seven of them below the expected
    // 400, and an even generator will practically never fail here by chance.
    for (int i = 0; i < 25; ++i)
        EXPECT_GT(seen[i], 250) << char('A' + i);  // 10000 draws, 400 expected each
    const std::string code = confirmationCode();
    EXPECT_EQ(code.size(), 6u);
    // With six characters, a value of at least 100000 rules out a leading zero.
    EXPECT_GE(std::stoi(code), 100000);
}

}  // namespace
}  // namespace arm
