#include "document_server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include "http/multipart.h"
#include "http_common.h"
#include "signed_links.h"
#include "stored_files.h"

namespace arm::server {
namespace {

namespace fs = std::filesystem;

std::string contentType(const fs::path& path) {
    std::string ext = path.extension().string();
    // The extension is compared in lower case, so "A.PDF" is a PDF too. The cast is needed because
    // tolower is undefined for negative char values.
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

constexpr const char* kTooLarge = "Файл апелляции превышает 50 мегабайт";
// The routes' names in the metrics.
constexpr const char* kDocumentRoute = "document";
constexpr const char* kUploadRoute = "appealUpload";

// The appeal form as it arrives: the file part streamed to a temporary file in the appeals
// folder, the stored name (second part) deciding where it goes once the body is complete.
class AppealUpload : public Listener::Upload {
  public:
    // `slot`: the pupil's place among the uploads under way, taken on the head.
    AppealUpload(Services& services, int user, std::unique_ptr<UploadSlots::Slot> slot,
                 const std::string& contentType)
        : services_(services),
          user_(user),
          slot_(std::move(slot)),
          temporary_(fs::path(services.settings.appealsDir) / (kUploadPrefix + randomHex(12))),
          form_(
              contentType, [this](const std::string& name, const std::string&) { begin(name); },
              [this](const char* data, std::size_t size) { take(data, size); }) {
        if (form_.boundary().empty())
            throw ServiceError(400, "Ожидается форма multipart/form-data");
        fs::create_directories(services.settings.appealsDir);
        ++services.metrics.uploadsUnderWay;
    }
    ~AppealUpload() override {
        --services_.metrics.uploadsUnderWay;
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }

    void data(const char* bytes, std::size_t size) override {
        services_.metrics.uploadedBytes.fetch_add(size, std::memory_order_relaxed);
        if (!form_.feed(bytes, size)) throw ServiceError(400, "Неверная форма multipart/form-data");
    }

    void finish(Response& res, Note& note) override {
        file_.close();
        // A body cut off on the way may still have delivered the whole file part: nothing is kept.
        if (!form_.complete()) throw ServiceError(400, "Загрузка файла апелляции прервана");
        if (!gotFile_) throw ServiceError(400, "В запросе нет файла апелляции (attach)");
        if (!file_) {
            countFailure(Failure::Disk);
            // The cause goes to the log line: a full disk or a folder the service cannot write.
            note.detail = failure_.empty()
                              ? "cannot write " + temporary_.string() + ": " + std::strerror(errno)
                              : failure_;
            throw ServiceError(500, "Файл апелляции не удалось сохранить");
        }
        const std::string storedName = storedAppealName(storedName_);
        if (!validAppealName(storedName, user_))
            throw ServiceError(400,
                               "Недопустимое имя файла апелляции: ожидается "
                               "<пользователь>_<период>_<олимпиада>[.расширение]");
        record(storedName);
        ++services_.metrics.uploadsStored;
        note.detail = storedName + " " + std::to_string(fileBytes_) + " bytes";
        res.status = 200;
        res.setContent("OK", "text/plain");
    }

  private:
    void begin(const std::string& name) {
        part_ = name;
        if (part_ == "attach" && gotFile_)
            throw ServiceError(400, "В запросе больше одного файла апелляции (attach)");
        if (part_ == "attach") {
            file_.open(temporary_, std::ios::binary | std::ios::trunc);
            gotFile_ = true;
            if (!file_.is_open())
                failure_ = "cannot create " + temporary_.string() + ": " + std::strerror(errno);
        }
    }

    void take(const char* data, std::size_t size) {
        if (part_ == "attach" && gotFile_) {
            fileBytes_ += size;
            if (fileBytes_ > services_.settings.maxUploadBytes) throw ServiceError(413, kTooLarge);
            if (file_ && !file_.write(data, static_cast<std::streamsize>(size)))
                failure_ = "cannot write " + temporary_.string() + ": " + std::strerror(errno);
        } else if (part_ == "newNameFile" && storedName_.size() + size <= 512) {
            storedName_.append(data, size);
        }
    }

    // The appeal is recorded with its stored file, in one step: the record and the file are
    // both there or neither (a second appeal for the olympiad is refused by the unique key).
    void record(const std::string& storedName) {
        const std::string stem = storedName.substr(0, storedName.find('.'));
        const auto first = stem.find('_'), second = stem.find('_', first + 1);
        const std::int64_t period = std::stoll(stem.substr(first + 1, second - first - 1));
        const std::int64_t olympiad = std::stoll(stem.substr(second + 1));
        const fs::path target = fs::path(services_.settings.appealsDir) / storedName;
        auto connection = services_.pool.borrow();
        requireAppealAdmitted(*connection, user_, period, olympiad);
        try {
            db::inTransaction(*connection, [&] {
                connection->run(
                    "INSERT INTO `gor_appeal` (`usersID`, `periodID`, `educationID`, "
                    "`fileName`) VALUES (?, ?, ?, ?)",
                    {std::int64_t{user_}, period, olympiad, storedName});
                if (fs::exists(temporary_)) fs::rename(temporary_, target);  // not again on a retry
            });
        } catch (const db::Error& e) {
            std::error_code ignored;
            if (!fs::exists(temporary_)) fs::remove(target, ignored);  // the commit failed
            if (e.duplicateKey())
                throw ServiceError(409, "Вы уже подавали апелляцию по этой олимпиаде");
            throw;
        }
    }

    Services& services_;
    const int user_;
    const std::unique_ptr<UploadSlots::Slot> slot_;
    const fs::path temporary_;
    MultipartReader form_;
    std::ofstream file_;
    std::string part_, storedName_;
    std::string failure_;  // why the file could not be kept, for the log
    std::size_t fileBytes_ = 0;
    bool gotFile_ = false;
};

// The start of an upload, on its head: a live session (the listener has checked the size).
std::unique_ptr<Listener::Upload> startAppeal(const Request& req, Services& services, Note& note) {
    int user;
    {
        auto connection = services.pool.borrow();
        user = services.sessions.userOf(*connection, req.header("X-Session"));
        if (user <= 0) throw noSession();
        note.user = user;
        // The olympiad is named only at the body's end: here, that some appeal is still his to
        // lodge, before any byte is stored.
        requireAnAppealOpen(*connection, user);
    }
    // Room for the whole body as its head announces it (a chunked one: the largest allowed).
    const std::uint64_t most = services.settings.maxUploadBytes + 64 * 1024;
    const std::string length = req.header("Content-Length");
    const std::uint64_t reserved =
        !length.empty() && length.size() < 19 &&
                length.find_first_not_of("0123456789") == std::string::npos
            ? std::min<std::uint64_t>(std::stoull(length), most)
            : most;
    return std::make_unique<AppealUpload>(services, user, services.uploads.take(user, reserved),
                                          req.header("Content-Type"));
}

// "bytes=100-" on a file of 8 bytes: no byte of the first range exists.
bool rangeStartsPastEnd(const std::string& header, std::uintmax_t size) {
    const std::string unit = "bytes=";
    if (header.compare(0, unit.size(), unit) != 0) return false;
    const std::string first = header.substr(unit.size(), header.find('-') - unit.size());
    if (first.empty() || first.size() > 18 ||
        first.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoull(first) >= size;
}

// One range "bytes=a-b", "bytes=a-" or "bytes=-n" within the file, up to 16 MiB (a larger
// or a multiple range is answered with the whole file, as HTTP allows).
std::optional<std::pair<std::uintmax_t, std::uintmax_t>> byteRange(const std::string& header,
                                                                   std::uintmax_t size) {
    static const std::regex pattern("^bytes=([0-9]{0,18})-([0-9]{0,18})$");
    std::smatch m;
    if (size == 0 || !std::regex_match(header, m, pattern) ||
        (m[1].length() == 0 && m[2].length() == 0))
        return std::nullopt;
    std::uintmax_t first, last;
    if (m[1].length() == 0) {
        const std::uintmax_t tail = std::min<std::uintmax_t>(std::stoull(m[2]), size);
        if (tail == 0) return std::nullopt;
        first = size - tail;
        last = size - 1;
    } else {
        first = std::stoull(m[1]);
        last =
            m[2].length() == 0 ? size - 1 : std::min<std::uintmax_t>(std::stoull(m[2]), size - 1);
    }
    if (first > last || first >= size || last - first >= 16u * 1024 * 1024) return std::nullopt;
    return std::make_pair(first, last);
}

}  // namespace

// Turns "=41" into "A" and drops an "=" at a line's end together with the break. An "=" not
// followed by two hex digits, as in "=ZZ" or at the end of the text, is kept as it stands.
std::string decodeQuotedPrintable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 1 < text.size()) {
            if (text[i + 1] == '\r' || text[i + 1] == '\n') {  // soft line break
                // The loop's own ++i steps over one more character, so 2 here skips "=", CR and
                // LF, and 1 skips "=" and a lone line end.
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

// Trimming follows decoding, so encoded line ends go too: "12_3_45.pdf=0D=0A" becomes
// "12_3_45.pdf".
std::string storedAppealName(const std::string& part) {
    std::string name = decodeQuotedPrintable(part);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    return name;
}

// The name becomes part of a path, and the pattern admits no slash and at most one dot. The first
// number is compared as text with the session's user, so "012" does not pass for user 12.
bool validAppealName(const std::string& name, int userID) {
    static const std::regex pattern(
        "^([0-9]{1,9})_([0-9]{1,9})_([0-9]{1,9})(\\.[A-Za-z0-9]{1,16})?$");
    std::smatch match;
    return std::regex_match(name, match, pattern) && match[1] == std::to_string(userID);
}

// Each refusal returns an empty DocumentFile, which the route answers with the same 404. The
// relative path returned is taken from the resolved one, so the private-path check and the
// signature see one spelling per file.
DocumentFile documentPath(const std::string& root, const std::string& requestPath) {
    if (requestPath.find('\0') != std::string::npos || requestPath.find('\\') != std::string::npos)
        return {};
    // Leading slashes must go, because joining an absolute path to base with "/" would discard
    // base.
    std::string relative = requestPath;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    if (relative.empty()) return {};
    const fs::path rel(relative);
    for (const auto& piece : rel)
        if (piece == "..") return {};
    std::error_code error;
    const fs::path base = fs::canonical(root, error);
    if (error) return {};
    const fs::path full = fs::canonical(base / rel, error);  // follows links
    if (error || !fs::is_regular_file(full, error)) return {};
    // The closing slash keeps neighbours out: with the root /srv/docs, a link leading to
    // /srv/docs-old/a does not match.
    const std::string baseText = base.string() + "/";
    if (full.string().compare(0, baseText.size(), baseText) != 0) return {};
    return {full.string(), full.string().substr(baseText.size())};
}

void mountDocumentServer(Listener& server, Services& services) {
    server.trustProxies(services.settings.trustedProxies);
    server.measure(services.metrics.requests, services.metrics.documentSeconds);
    for (const char* name : {kDocumentRoute, kUploadRoute}) services.metrics.requests.add(name);
    server.route("GET", ".*", [&services](const Request& req, Response& res, Note& note) {
        note.name = kDocumentRoute;
        const DocumentFile file = documentPath(services.settings.docRoot, req.path);
        if (file.full.empty()) throw ServiceError(404, "Документ не найден");
        // The pupils' works go only to their owner, through a link signed for exactly that file,
        // however the request spells its path.
        if (isPrivatePath(file.relative)) {
            if (!validLink(services.linkSecret, file.relative, req.param("expires"),
                           req.param("signature"), services.housekeeping.databaseTime()))
                throw ServiceError(403, "Ссылка на работу недействительна или устарела");
        }
        const std::string& path = file.full;
        const auto size = fs::file_size(path);
        res.contentType = contentType(path);
        res.headers.emplace_back("Accept-Ranges", "bytes");
        const std::string range = req.header("Range");
        // A range that starts past the end cannot be served.
        if (rangeStartsPastEnd(range, size)) {
            res.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            throw ServiceError(416, "Запрошенный диапазон вне документа");
        }
        res.file = path;
        res.status = 200;
        if (const auto part = byteRange(range, size)) {
            // Sent from the file as a whole file is: a range costs no memory of its size.
            res.status = 206;
            res.filePart = {part->first, part->second - part->first + 1};
            res.headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" +
                                                          std::to_string(part->second) + "/" +
                                                          std::to_string(size));
        }
    });
    server.upload(
        "/hostAppeal\\.php",
        [&services](const Request& req, Note& note) {
            note.name = kUploadRoute;
            return startAppeal(req, services, note);
        },
        services.settings.maxUploadBytes + 64 * 1024, kTooLarge);
}

}  // namespace arm::server
