#include "document_server.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "http_common.h"
#include "signed_links.h"

namespace arm::server {
namespace {

namespace fs = std::filesystem;

std::string contentType(const fs::path& path) {
    std::string ext = path.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".htm" || ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".gif") return "image/gif";
    if (ext == ".css") return "text/css";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::string decodeQuotedPrintable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 1 < text.size()) {
            if (text[i + 1] == '\r' || text[i + 1] == '\n') {  // soft line break
                i += (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n') ? 2 : 1;
                continue;
            }
            const std::string hex = text.substr(i + 1, 2);
            if (hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(hex[0])) &&
                std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                out += static_cast<char>(std::stoi(hex, nullptr, 16));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Receives the multipart appeal form, streaming the file part to a temporary file in the
// appeals folder; the stored name (second part) decides where it goes.
void receiveAppeal(const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader, Services& services, std::string& what) {
    const Settings& settings = services.settings;
    int user;
    {
        auto connection = services.pool.borrow();
        user = services.sessions.userOf(*connection, req.get_header_value("X-Session"));
    }
    if (user <= 0) throw noSession();
    what = "user " + std::to_string(user);
    const std::size_t limit = settings.maxUploadBytes;
    // A large body is refused before it is read.
    const std::string declared = req.get_header_value("Content-Length");
    if (declared.size() > 15 || declared.find_first_not_of("0123456789") != std::string::npos)
        throw ServiceError(400, "Неверная длина запроса");
    if (!declared.empty() && std::stoull(declared) > limit + 64 * 1024)
        throw ServiceError(413, "Файл апелляции превышает 50 мегабайт");
    if (!req.is_multipart_form_data())
        throw ServiceError(400, "Ожидается форма multipart/form-data");

    fs::create_directories(settings.appealsDir);
    const fs::path temporary = fs::path(settings.appealsDir) / (".upload-" + randomHex(12));
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } cleanup{temporary};

    std::ofstream file;
    std::string part, storedName;
    std::size_t fileBytes = 0;
    bool tooLarge = false, gotFile = false;
    const bool whole = reader(
        [&](const httplib::MultipartFormData& header) {
            part = header.name;
            if (part == "attach") {
                file.open(temporary, std::ios::binary | std::ios::trunc);
                gotFile = file.is_open();
            }
            return true;
        },
        [&](const char* data, std::size_t length) {
            if (part == "attach" && gotFile) {
                fileBytes += length;
                if (fileBytes > limit) {
                    tooLarge = true;
                    return false;
                }
                file.write(data, static_cast<std::streamsize>(length));
            } else if (part == "newNameFile" && storedName.size() + length <= 512) {
                storedName.append(data, length);
            }
            return true;
        });
    file.close();
    if (tooLarge) throw ServiceError(413, "Файл апелляции превышает 50 мегабайт");
    // A body cut off on the way may still have delivered the whole file part: nothing is kept.
    if (!whole || !file) throw ServiceError(400, "Загрузка файла апелляции прервана");
    if (!gotFile) throw ServiceError(400, "В запросе нет файла апелляции (attach)");
    storedName = decodeQuotedPrintable(storedName);
    while (!storedName.empty() && std::isspace(static_cast<unsigned char>(storedName.back())))
        storedName.pop_back();
    if (!validAppealName(storedName, user))
        throw ServiceError(400,
                           "Недопустимое имя файла апелляции: ожидается "
                           "<пользователь>_<период>_<олимпиада>[.расширение]");
    // The appeal is recorded with its stored file, in one step: the record and the file are
    // both there or neither (a second appeal for the olympiad is refused by the unique key).
    const std::string stem = storedName.substr(0, storedName.find('.'));
    const auto first = stem.find('_'), second = stem.find('_', first + 1);
    const std::int64_t period = std::stoll(stem.substr(first + 1, second - first - 1));
    const std::int64_t olympiad = std::stoll(stem.substr(second + 1));
    const fs::path target = fs::path(settings.appealsDir) / storedName;
    auto connection = services.pool.borrow();
    requireAppealAdmitted(*connection, user, period, olympiad);
    try {
        db::inTransaction(*connection, [&] {
            connection->run("INSERT INTO `gor_appeal` (`usersID`, `periodID`, `educationID`, "
                            "`fileName`) VALUES (?, ?, ?, ?)",
                            {std::int64_t{user}, period, olympiad, storedName});
            if (fs::exists(temporary)) fs::rename(temporary, target);  // not again on a retry
        });
    } catch (const db::Error& e) {
        std::error_code ignored;
        if (!fs::exists(temporary)) fs::remove(target, ignored);  // the commit failed
        if (e.duplicateKey())
            throw ServiceError(409, "Вы уже подавали апелляцию по этой олимпиаде");
        throw;
    }
    what += " " + storedName + " " + std::to_string(fileBytes) + " bytes";
    res.status = 200;
    res.set_content("OK", "text/plain");
}

// "bytes=100-" on a file of 8 bytes: no byte of the first range exists.
bool rangeStartsPastEnd(const std::string& header, std::uintmax_t size) {
    const std::string unit = "bytes=";
    if (header.compare(0, unit.size(), unit) != 0) return false;
    const std::string first = header.substr(unit.size(), header.find('-') - unit.size());
    if (first.empty() || first.size() > 18 || first.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoull(first) >= size;
}

}  // namespace

bool validAppealName(const std::string& name, int userID) {
    static const std::regex pattern(
        "^([0-9]{1,9})_([0-9]{1,9})_([0-9]{1,9})(\\.[A-Za-z0-9]{1,16})?$");
    std::smatch match;
    return std::regex_match(name, match, pattern) && match[1] == std::to_string(userID);
}

std::string documentPath(const std::string& root, const std::string& requestPath) {
    if (requestPath.find('\0') != std::string::npos || requestPath.find('\\') != std::string::npos)
        return "";
    std::string relative = requestPath;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    if (relative.empty()) return "";
    const fs::path rel(relative);
    for (const auto& piece : rel)
        if (piece == "..") return "";
    std::error_code error;
    const fs::path base = fs::canonical(root, error);
    if (error) return "";
    const fs::path full = fs::canonical(base / rel, error);  // follows links
    if (error || !fs::is_regular_file(full, error)) return "";
    const std::string baseText = base.string() + "/";
    if (full.string().compare(0, baseText.size(), baseText) != 0) return "";
    return full.string();
}

void mountDocumentServer(httplib::Server& server, Services& services) {
    server.set_payload_max_length(services.settings.maxUploadBytes + 64 * 1024);
    server.Get(".*", [&services](const httplib::Request& req, httplib::Response& res) {
        guarded(req, res, [&](std::string&) {
            const std::string path = documentPath(services.settings.docRoot, req.path);
            if (path.empty()) throw ServiceError(404, "Документ не найден");
            // The pupils' works go only to their owner, through a signed link.
            if (isPrivatePath(req.path)) {
                const std::string relative = req.path.substr(req.path.find_first_not_of('/'));
                const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
                if (!validLink(services.linkSecret, relative, req.get_param_value("expires"),
                               req.get_param_value("signature"), now))
                    throw ServiceError(403, "Ссылка на работу недействительна или устарела");
            }
            const auto size = fs::file_size(path);
            // A range that starts past the end cannot be served.
            if (rangeStartsPastEnd(req.get_header_value("Range"), size)) {
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                throw ServiceError(416, "Запрошенный диапазон вне документа");
            }
            res.status = 200;
            auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
            res.set_content_provider(
                size, contentType(path),
                [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    char buffer[64 * 1024];
                    stream->seekg(static_cast<std::streamoff>(offset));
                    const auto count = std::min(length, sizeof buffer);
                    stream->read(buffer, static_cast<std::streamsize>(count));
                    const auto got = static_cast<std::size_t>(stream->gcount());
                    return got > 0 && sink.write(buffer, got);
                });
        });
    });
    server.Post("/hostAppeal.php", [&services](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
        guarded(req, res,
                [&](std::string& what) { receiveAppeal(req, res, reader, services, what); });
    });
}

}  // namespace arm::server
