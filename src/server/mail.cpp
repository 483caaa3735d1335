/*
 * Builds an HTML mail in windows-1251 and sends it over SMTP with libcurl. MailSend splits and
 * checks the recipients and settings before it connects, has mailMessage compose the whole text in
 * memory, and lets libcurl pull that text through readPayload. Texts arrive as UTF-8 and are
 * converted first, then put into base64, for the body as well as for header texts outside ASCII.
 * Problems are raised as MailError, apart from a failed connection, which MailSend returns as
 * false.
 */
#include "mail.h"

#include <curl/curl.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "core/input_rules.h"
#include "sessions.h"

namespace arm::server {
namespace {

std::string base64(const std::string& bytes) {
    // Four characters for every three bytes begun, plus the terminating zero that EVP_EncodeBlock
    // writes: 4 bytes need 9. It returns the length without that zero (8 here), and the resize
    // drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Control characters count as not ASCII too, so a header text with a tab is sent encoded.
bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80 || c < 0x20) return false;
    return true;
}

std::vector<std::string> addresses(const std::string& list) {
    std::vector<std::string> out;
    std::string current;
    // The added comma closes the last address, so it needs no code of its own after the loop.
    // Blank entries vanish: "a; b,," gives "a" and "b".
    for (char c : list + ",") {
        if (c == ',' || c == ';') {
            const auto begin = current.find_first_not_of(" \t");
            if (begin != std::string::npos)
                out.push_back(current.substr(begin, current.find_last_not_of(" \t") - begin + 1));
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

// Header injection: no line breaks in anything that goes into a header or the envelope.
void refuseLineBreaks(const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw MailError("line break in a mail header");
}

// The message and how far it has been read. libcurl holds a pointer to it, so it must outlive the
// transfer.
struct Upload {
    std::string data;
    std::size_t sent = 0;
};

// libcurl's read callback: fills at most size * count bytes and remembers the position. Once
// everything is sent it returns 0, which libcurl takes as the end of the message.
std::size_t readPayload(char* buffer, std::size_t size, std::size_t count, void* source) {
    auto* upload = static_cast<Upload*>(source);
    const std::size_t n = std::min(size * count, upload->data.size() - upload->sent);
    std::memcpy(buffer, upload->data.data() + upload->sent, n);
    upload->sent += n;
    return n;
}

}  // namespace

// Converts as far as iconv gets, deals with the character it stopped at, and resumes. TRANSLIT
// lets iconv choose a similar character where it knows one.
std::string toWindows1251(const std::string& utf8) {
    iconv_t cd = iconv_open("WINDOWS-1251//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw MailError("no windows-1251 converter");
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv moves the pointers and counts even when it fails, so in stands at the offending
        // character and the text converted before it is kept.
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
            // A character with no windows-1251 form: "?" in its place.
            if (outLeft == 0) break;
            *to++ = '?';
            --outLeft;
            ++in;
            --inLeft;
            // Skips the continuation bytes (10xxxxxx) so that a character of several bytes yields
            // one "?": for F0 9F 98 80 the lead byte is passed above and three more here.
            while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --inLeft;
            }
        }
    }
    iconv_close(cd);
    // outLeft is the unused room, so this cuts the buffer to the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

// The conversion comes before the cutting: windows-1251 has one byte per character, so a cut
// between chunks cannot split one, as it could in UTF-8. Each chunk is a complete base64 text, and
// the line break with a space folds the header.
std::string encodedHeader(const std::string& utf8) {
    if (isAscii(utf8)) return utf8;
    const std::string bytes = toWindows1251(utf8);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 45) {  // encoded words of at most 75 chars
        if (!out.empty()) out += "\r\n ";
        out += "=?windows-1251?B?" + base64(bytes.substr(i, 45)) + "?=";
    }
    return out;
}

std::string mailMessage(const MailSettings& settings, const std::string& subject,
                        const std::string& subjectName, const std::string& body,
                        const std::vector<std::string>& recipients) {
    const std::string from = settings.from.empty() ? settings.user : settings.from;
    // Must run before the header text is put together. Recipients are not among these texts: the
    // caller checks them beforehand, as MailSend does with isMailbox.
    for (const auto& text : {subject, subjectName, from}) refuseLineBreaks(text);
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // UTC, to match the fixed +0000. %a and %b follow the process's locale, and mail dates need
    // the English names that the "C" locale gives.
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    std::string to;
    for (const auto& r : recipients) to += (to.empty() ? "" : ", ") + r;
    // The part after the first "@"; an address without one is used whole.
    const std::string domain =
        from.substr(from.find('@') == std::string::npos ? 0 : from.find('@') + 1);
    std::string message =
        "Date: " + std::string(date) + "\r\n" + "From: " + encodedHeader(subjectName) + " <" +
        from + ">\r\n" + "To: " + to + "\r\n" + "Subject: " + encodedHeader(subject) + "\r\n" +
        "Message-ID: <" + randomHex(12) + "@" + domain + ">\r\n" + "MIME-Version: 1.0\r\n" +
        "Content-Type: text/html; charset=windows-1251\r\n" +
        "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string encoded = base64(toWindows1251(body));
    // MIME allows base64 lines of at most 76 characters: 200 characters become lines of 76, 76 and
    // 48.
    for (std::size_t i = 0; i < encoded.size(); i += 76) message += encoded.substr(i, 76) + "\r\n";
    return message;
}

bool MailSend(const MailSettings& settings, const std::string& subject,
              const std::string& subjectName, const std::string& body,
              const std::string& AdressTo) {
    const auto recipients = addresses(AdressTo);
    if (recipients.empty()) throw MailError("Не указан адрес получателя письма");
    // Each recipient goes into the envelope as <address>: one mailbox, or nothing is sent.
    for (const auto& r : recipients)
        if (!rules::isMailbox(r)) throw MailError("Неверный адрес получателя письма");
    // A login without required TLS could send the password in the clear, so this combination is
    // refused before a connection is opened.
    if (!settings.requireTls && !settings.user.empty())
        throw MailError("Почта без шифрования допустима только для сервера без входа (AUTH)");

    Upload upload{mailMessage(settings, subject, subjectName, body, recipients)};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw MailError("Не удалось создать почтовый клиент");
    CURL* c = curl.get();
    const std::string url = "smtp://" + settings.host + ":" + std::to_string(settings.port);
    const std::string from = "<" + (settings.from.empty() ? settings.user : settings.from) + ">";
    curl_slist* rcpt = nullptr;
    // curl_slist_append copies the string, so the temporary may go. The list itself is not copied
    // by MAIL_RCPT; rcptGuard keeps it alive through the transfer and frees it afterwards.
    for (const auto& r : recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptGuard(rcpt,
                                                                          curl_slist_free_all);
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // For SMTP this makes libcurl send a message, taking its text from the read callback.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    // Limits the whole transfer, connecting included, so the calling thread is held for about a
    // minute at most.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (settings.requireTls) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to match the host name, besides the chain check
        // above.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
    }
    if (!settings.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
        // Restricts the login to the LOGIN mechanism instead of letting libcurl choose among those
        // offered.
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) return true;
    // Just this code gives false. A host name that does not resolve, or a timeout, has a code of
    // its own and raises MailError.
    if (code == CURLE_COULDNT_CONNECT) return false;
    // libcurl's detailed text is preferred; the buffer starts empty, so an untouched one falls
    // back to the general text for the code.
    throw MailError(std::string("Ошибка отправки почты: ") +
                    (errorText[0] ? errorText : curl_easy_strerror(code)));
}

}  // namespace arm::server
