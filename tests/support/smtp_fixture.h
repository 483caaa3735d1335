#pragma once
// A real SMTP server (aiosmtpd under Debian's python3) with STARTTLS and AUTH LOGIN, started
// for one test on a free loopback port, and the mails it received.
#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail.h"

namespace arm::test {

struct ReceivedMail {
    std::string raw;          // the message as received
    nlohmann::json envelope;  // from, to, tls, login
};

class SmtpServer {
  public:
    explicit SmtpServer(bool starttls = true);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Settings that reach this server.
    server::MailSettings settings() const;
    std::vector<ReceivedMail> mails() const;

    unsigned port = 0;
    std::string dir;

  private:
    pid_t pid_ = -1;
};

// Headers and decoded body of a received message.
std::string header(const std::string& raw, const std::string& name);
std::string decodedHeader(const std::string& raw, const std::string& name);  // RFC 2047, as UTF-8
std::string bodyBytes(const std::string& raw);  // the body after base64 decoding (windows-1251)
std::string fromWindows1251(const std::string& bytes);

}  // namespace arm::test
