#include "stored_files.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <stdexcept>

#include "log.h"
#include "signed_links.h"

namespace arm::server {
namespace {

namespace fs = std::filesystem;

const std::string kAppeals = "appeals";
const std::string kDocRoot = "docroot/";

// A value holding neither text nor an integer gives an empty string.
std::string text(const db::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
    return "";
}

}  // namespace

std::vector<StoredFolder> storedFolders(const Settings& settings) {
    std::vector<StoredFolder> out = {{kAppeals, settings.appealsDir}};
    if (!fs::exists(settings.docRoot)) return out;
    for (const auto& entry : fs::directory_iterator(settings.docRoot)) {
        const std::string name = entry.path().filename().string();
        // isPrivatePath looks for a folder name followed by a slash, so the bare name needs one
        // added.
        if (entry.is_directory() && isPrivatePath(name + "/"))
            out.push_back({kDocRoot + name, entry.path()});
    }
    // Directory order is unspecified; sorting from the second element makes it stable and leaves
    // the appeals folder first.
    std::sort(out.begin() + 1, out.end(),
              [](const StoredFolder& a, const StoredFolder& b) { return a.name < b.name; });
    return out;
}

namespace {

// The files under `dir` in the byte order of their paths, one folder's names held at a time: a
// folder sorts among its neighbours as "name/", so "a-b" comes before "a/x" as in its path.
void walkSorted(const fs::path& dir, const std::function<void(const fs::path&)>& take) {
    std::vector<std::pair<std::string, fs::directory_entry>> names;
    for (const auto& entry : fs::directory_iterator(dir)) {  // throws when unreadable
        // A link is no stored file: it would copy, or count, whatever it points at.
        if (entry.is_symlink())
            throw std::runtime_error(escapeControls(entry.path().string()) +
                                     " is a symbolic link among the stored files; a link is "
                                     "never copied: replace it by the file or remove it");
        const std::string name = entry.path().filename().string();
        if (entry.is_directory())
            names.emplace_back(name + "/", entry);
        else if (entry.is_regular_file() && name.rfind(kUploadPrefix, 0) != 0)
            names.emplace_back(name, entry);
    }
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, entry] : names) {
        if (name.back() == '/')
            walkSorted(entry.path(), take);
        else
            take(entry.path().lexically_normal());
    }
}

}  // namespace

void forEachFileIn(const StoredFolder& folder, const std::function<void(const fs::path&)>& take) {
    if (fs::exists(folder.path)) walkSorted(folder.path, take);
}

std::int64_t freeBytes(const fs::path& folder) {
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) != 0) return -1;
    return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
}

fs::path placeOf(const Settings& settings, const std::string& backupName) {
    if (backupName == kAppeals) return settings.appealsDir;
    const std::string name = backupName.substr(kDocRoot.size());
    // "docroot/testedwork" passes; "docroot/testedwork/old" has a second slash and
    // "docroot/Images" is not private, so both throw.
    if (backupName.rfind(kDocRoot, 0) != 0 || name.find('/') != std::string::npos ||
        !isPrivatePath(name + "/"))
        throw std::runtime_error("not a folder of stored files: " + backupName);
    return fs::path(settings.docRoot) / name;
}

namespace {

// The name of a pupil's original work in its folder, from its row W and olympiad E.
const std::string kOriginalName =
    "CONCAT(E.`PrefixEncrypt`, '_', W.`educationallistID`, '_', W.`periodID`, '_', W.`user_id`, "
    "'_1.PDF')";
const std::string kOriginals =
    " FROM `gor_untestedwork` W JOIN `gor_educationallist` E ON E.`id`=W.`educationallistID`";

// The folders that records point into, each with the query of the names recorded there.
struct RecordedFolder {
    std::string name;  // as in StoredFolder
    std::string names;
};
const std::vector<RecordedFolder>& recordedFolders() {
    static const std::vector<RecordedFolder> all = {
        {kAppeals, "SELECT `fileName` AS n FROM `gor_appeal` WHERE `fileName`<>''"},
        {kDocRoot + "testedwork", "SELECT `bodyFile` AS n FROM `gor_testedwork`"},
        {kDocRoot + "untestedwork", "SELECT " + kOriginalName + " AS n" + kOriginals},
    };
    return all;
}

// The names recorded in one folder in byte order, read a batch at a time after the last one.
class RecordedNames {
  public:
    RecordedNames(db::Connection& connection, const std::string* names)
        : connection_(connection), names_(names) {
        next();
    }
    bool done() const { return at_ == batch_.size(); }
    const std::string& name() const { return batch_[at_]; }
    void next() {
        if (at_ + 1 < batch_.size()) {
            ++at_;
            return;
        }
        batch_.clear();
        at_ = 0;
        if (names_ == nullptr) return;
        for (const auto& row : connection_
                                   .run("SELECT DISTINCT CAST(n AS BINARY) AS b FROM (" + *names_ +
                                            ") R WHERE CAST(n AS BINARY) > CAST(? AS BINARY) "
                                            "ORDER BY b LIMIT 20000",
                                        {last_})
                                   .rows)
            batch_.push_back(text(row[0]));
        if (batch_.empty())
            names_ = nullptr;
        else
            last_ = batch_.back();
    }

  private:
    db::Connection& connection_;
    const std::string* names_;  // null once every batch was read
    std::vector<std::string> batch_;
    std::size_t at_ = 0;
    std::string last_;
};

}  // namespace

std::vector<std::string> recordedWorks(db::Connection& connection,
                                       std::optional<std::int64_t> user) {
    std::vector<db::Value> params;
    if (user) params.push_back(*user);
    std::vector<std::string> out;
    for (const auto& row : connection
                               .run("SELECT " + kOriginalName + kOriginals +
                                        std::string(user ? " WHERE W.`user_id`=?" : ""),
                                    params)
                               .rows)
        out.push_back("untestedwork/" + text(row[0]));
    for (const auto& row : connection
                               .run("SELECT `bodyFile` FROM `gor_testedwork`" +
                                        std::string(user ? " WHERE `user_id`=?" : ""),
                                    params)
                               .rows)
        out.push_back("testedwork/" + text(row[0]));
    return out;
}

bool reportFileMismatches(db::Connection& connection, const Settings& settings, std::ostream& out) {
    // Every stored folder and every folder records point into, each checked as a merge of its
    // sorted files with its sorted records: nothing is gathered but a batch of names.
    std::vector<StoredFolder> folders = storedFolders(settings);
    for (const auto& recorded : recordedFolders())
        if (std::none_of(folders.begin(), folders.end(),
                         [&](const StoredFolder& f) { return f.name == recorded.name; }))
            folders.push_back({recorded.name, placeOf(settings, recorded.name)});
    std::sort(folders.begin() + 1, folders.end(),
              [](const StoredFolder& a, const StoredFolder& b) { return a.name < b.name; });

    std::size_t withoutRecord = 0, withoutFile = 0;
    // A file's name is anyone's who could write there: shown escaped, on its own line.
    const auto tell = [&](const char* what, const fs::path& file) {
        out << what << escapeControls(file.lexically_normal().string()) << "\n";
    };
    for (const auto& folder : folders) {
        const std::string* names = nullptr;
        for (const auto& recorded : recordedFolders())
            if (recorded.name == folder.name) names = &recorded.names;
        RecordedNames records(connection, names);
        const fs::path base = folder.path.lexically_normal();
        const auto missingBefore = [&](const std::string* file) {
            for (; !records.done() && (file == nullptr || records.name() < *file); records.next()) {
                tell("record without a file: ", base / records.name());
                ++withoutFile;
            }
        };
        forEachFileIn(folder, [&](const fs::path& path) {
            const std::string file = path.lexically_relative(base).generic_string();
            missingBefore(&file);
            if (!records.done() && records.name() == file) return records.next();
            tell("file without a record: ", path);
            ++withoutRecord;
        });
        missingBefore(nullptr);
    }
    out << withoutRecord << " files without records, " << withoutFile << " records without files\n";
    return withoutRecord == 0 && withoutFile == 0;
}

}  // namespace arm::server
