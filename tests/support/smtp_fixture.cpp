/*
 * Starts a Python mail server as a child process and reads back what it received. Child and test
 * share one directory: the test puts the certificate and key there, the child gets the mail folder
 * as an argument, and mails() collects the files from it. The free functions then take a raw
 * message apart: header() finds and unfolds a field, decodedHeader() and bodyBytes() undo its
 * base64, and fromWindows1251() turns the result into UTF-8.
 */
#include "smtp_fixture.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "test_database.h"

namespace arm::test {
namespace {

namespace fs = std::filesystem;

// A connection that succeeds is closed again at once; it just shows that someone listens on the
// port.
bool accepts(unsigned port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

std::string unbase64(const std::string& text) {
    std::string clean;
    // Encoded mail bodies are broken into lines, and the line ends must go before the length is
    // used.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    std::string out(clean.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    std::size_t size = n < 0 ? 0 : static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes, so each trailing "=" takes one off. "TQ=="
    // decodes to 3 bytes, loses 2 and leaves "M".
    for (auto it = clean.rbegin(); it != clean.rend() && *it == '='; ++it) --size;
    out.resize(size);
    return out;
}

}  // namespace

SmtpServer::SmtpServer(bool starttls) {
    static int counter = 0;
    dir = std::string(ARM_BINARY_DIR) + "/smtp-" + std::to_string(::getpid()) + "-" +
          std::to_string(counter++);
    // A directory of this name may remain from an earlier process with the same number, and its
    // old mails would be counted as new.
    fs::remove_all(dir);
    fs::create_directories(dir + "/mail");
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + dir + "/key.pem' -out '" + dir +
        "/cert.pem' -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
        "2>/dev/null";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("cannot make a certificate");
    port = freePort();
    const std::string script = sourcePath("tests/support/smtp_server.py");
    // Must come after dir and port are set, because the settings are built from both. The child is
    // then given the same user and password that the test will log in with.
    const auto s = settings();
    pid_ = ::fork();
    if (pid_ == 0) {
        const std::string portText = std::to_string(port), mail = dir + "/mail",
                          cert = dir + "/cert.pem", key = dir + "/key.pem";
        std::freopen("/dev/null", "w", stdout);
        execl("/usr/bin/python3", "python3", script.c_str(), portText.c_str(), mail.c_str(),
              cert.c_str(), key.c_str(), s.user.c_str(), s.password.c_str(),
              starttls ? "--starttls" : "--no-starttls", static_cast<char*>(nullptr));
        // Reached just when execl fails. _exit leaves without running the exit handlers and stream
        // buffers copied from the test process.
        _exit(127);
    }
    // Python needs a moment before it listens: up to 200 tries, 50 ms apart, make about ten
    // seconds.
    for (int i = 0; i < 200 && !accepts(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!accepts(port)) throw std::runtime_error("the SMTP server did not start");
}

SmtpServer::~SmtpServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Done after the child has been reaped, so it can no longer write into the directory.
    fs::remove_all(dir);
}

server::MailSettings SmtpServer::settings() const {
    server::MailSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.user = "olymp@tevmir.test";
    s.password = "Hw3BgSwK6sJo3KpEk6Rx";
    s.senderName = "Тевмир";
    // The self-signed certificate is its own authority, so a client that verifies can accept this
    // server.
    s.caFile = dir + "/cert.pem";
    return s;
}

std::vector<ReceivedMail> SmtpServer::mails() const {
    std::vector<ReceivedMail> out;
    // The files are numbered from 1 without gaps, and the first number that lacks either of its
    // two files ends the list.
    for (int n = 1;; ++n) {
        const std::string base = dir + "/mail/" + std::to_string(n);
        std::ifstream eml(base + ".eml", std::ios::binary), envelope(base + ".json");
        if (!eml || !envelope) break;
        std::stringstream raw, json;
        raw << eml.rdbuf();
        json << envelope.rdbuf();
        out.push_back({raw.str(), nlohmann::json::parse(json.str())});
    }
    return out;
}

std::string header(const std::string& raw, const std::string& name) {
    const auto end = raw.find("\r\n\r\n");
    std::string head = raw.substr(0, end);
    head = std::regex_replace(head, std::regex("\r\n[ \t]+"), " ");  // unfold
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The name is matched with its letter case. The cut drops the name, the colon and one
        // space: for "Subject: Hi" it starts at 9 and gives "Hi".
        if (line.compare(0, name.size() + 1, name + ":") == 0) return line.substr(name.size() + 2);
    }
    return "";
}

std::string fromWindows1251(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1251");
    // One windows-1251 byte can take up to three bytes in UTF-8, as "№" does. iconv lowers outLeft
    // as it writes, so the final size is what was used.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size(), outLeft = out.size();
    char* to = out.data();
    iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string decodedHeader(const std::string& raw, const std::string& name) {
    std::string value = header(raw, name);
    // The optional last group swallows the space between two neighbouring encoded words, which is
    // not part of the text. So "=?windows-1251?B?0uXi?= =?windows-1251?B?7Ojw?=" becomes "Тевмир",
    // without a gap.
    static const std::regex word("=\\?windows-1251\\?B\\?([^?]*)\\?=( (?==\\?))?");
    std::string out;
    std::sregex_iterator it(value.begin(), value.end(), word), end;
    std::size_t last = 0;
    for (; it != end; ++it) {
        // Plain text between encoded words is copied unchanged; last marks where the previous word
        // ended.
        out += value.substr(last, static_cast<std::size_t>(it->position()) - last);
        out += fromWindows1251(unbase64((*it)[1]));
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    return out + value.substr(last);
}

std::string bodyBytes(const std::string& raw) {
    return unbase64(raw.substr(raw.find("\r\n\r\n") + 4));
}

}  // namespace arm::test
