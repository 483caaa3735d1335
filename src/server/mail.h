#pragma once
// Outgoing mail of the organisation: HTML in windows-1251 through an SMTP server, with
// STARTTLS (TLS 1.2 or later) required before AUTH LOGIN.
#include <stdexcept>
#include <string>
#include <vector>

namespace arm::server {

struct MailSettings {
    std::string host = "smtp.mail.example";
    unsigned port = 587;
    std::string user = "olymp@tevmir.example";  // the SMTP login, also the sender address
    std::string password = "Hw7TmPzQ2dLx9RvKc4Nb";
    std::string from;                   // empty: the login
    std::string senderName = "Тевмир";  // the organisation's name on every mail
    bool requireTls = true;             // false only for a relay without AUTH
    std::string caFile;                 // empty: the system's certificate store
};

class MailError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Sends one mail. True when it was handed to the server, false when no connection could be
// made; every other failure (TLS, login, refused sender or recipient) raises MailError.
// AdressTo is a list of addresses separated by commas or semicolons.
bool MailSend(const MailSettings& settings, const std::string& subject,
              const std::string& subjectName, const std::string& body, const std::string& AdressTo);

// The message as sent (headers and body), for a sender, recipients and texts in UTF-8.
std::string mailMessage(const MailSettings& settings, const std::string& subject,
                        const std::string& subjectName, const std::string& body,
                        const std::vector<std::string>& recipients);

std::string toWindows1251(const std::string& utf8);
// RFC 2047 encoded words for a header text outside ASCII; ASCII text stays as it is.
std::string encodedHeader(const std::string& utf8);

}  // namespace arm::server
