#include "stored_files.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "log.h"
#include "signed_links.h"

namespace arm::server {
namespace {

namespace fs = std::filesystem;

const std::string kAppeals = "appeals";
const std::string kDocRoot = "docroot/";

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
        if (entry.is_directory() && isPrivatePath(name + "/"))
            out.push_back({kDocRoot + name, entry.path()});
    }
    std::sort(out.begin() + 1, out.end(),
              [](const StoredFolder& a, const StoredFolder& b) { return a.name < b.name; });
    return out;
}

void forEachFileIn(const StoredFolder& folder, const std::function<void(const fs::path&)>& take) {
    if (!fs::exists(folder.path)) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path)) {  // throws when unreadable
        // A link is no stored file: it would copy, or count, whatever it points at.
        if (entry.is_symlink())
            throw std::runtime_error(escapeControls(entry.path().string()) +
                                     " is a symbolic link among the stored files; a link is "
                                     "never copied: replace it by the file or remove it");
        if (entry.is_regular_file() && entry.path().filename().string().rfind(kUploadPrefix, 0) != 0)
            take(entry.path().lexically_normal());
    }
}

std::vector<fs::path> filesIn(const StoredFolder& folder) {
    std::vector<fs::path> out;
    forEachFileIn(folder, [&](const fs::path& file) { out.push_back(file); });
    return out;
}

fs::path placeOf(const Settings& settings, const std::string& backupName) {
    if (backupName == kAppeals) return settings.appealsDir;
    const std::string name = backupName.substr(kDocRoot.size());
    if (backupName.rfind(kDocRoot, 0) != 0 || name.find('/') != std::string::npos ||
        !isPrivatePath(name + "/"))
        throw std::runtime_error("not a folder of stored files: " + backupName);
    return fs::path(settings.docRoot) / name;
}

std::vector<std::string> recordedWorks(db::Connection& connection,
                                       std::optional<std::int64_t> user) {
    std::vector<db::Value> params;
    if (user) params.push_back(*user);
    std::vector<std::string> out;
    for (const auto& row :
         connection
             .run("SELECT E.`PrefixEncrypt`, W.`educationallistID`, W.`periodID`, W.`user_id` "
                  "FROM `gor_untestedwork` W JOIN `gor_educationallist` E ON "
                  "E.`id`=W.`educationallistID`" +
                      std::string(user ? " WHERE W.`user_id`=?" : ""),
                  params)
             .rows)
        out.push_back("untestedwork/" + text(row[0]) + "_" + text(row[1]) + "_" + text(row[2]) +
                      "_" + text(row[3]) + "_1.PDF");
    for (const auto& row : connection
                               .run("SELECT `bodyFile` FROM `gor_testedwork`" +
                                        std::string(user ? " WHERE `user_id`=?" : ""),
                                    params)
                               .rows)
        out.push_back("testedwork/" + text(row[0]));
    return out;
}

FileMismatches findFileMismatches(db::Connection& connection, const Settings& settings) {
    std::set<fs::path> recorded;
    for (const auto& row :
         connection.run("SELECT `fileName` FROM `gor_appeal` WHERE `fileName`<>''").rows)
        recorded.insert((fs::path(settings.appealsDir) / text(row[0])).lexically_normal());
    for (const auto& work : recordedWorks(connection))
        recorded.insert((fs::path(settings.docRoot) / work).lexically_normal());

    FileMismatches out;
    std::set<fs::path> stored;
    for (const auto& folder : storedFolders(settings)) {
        for (const auto& file : filesIn(folder)) {
            stored.insert(file);
            if (recorded.count(file) == 0) out.withoutRecord.push_back(file);
        }
    }
    for (const auto& file : recorded)
        if (stored.count(file) == 0) out.withoutFile.push_back(file);
    std::sort(out.withoutRecord.begin(), out.withoutRecord.end());
    return out;
}

bool reportFileMismatches(db::Connection& connection, const Settings& settings,
                          std::ostream& out) {
    const auto found = findFileMismatches(connection, settings);
    // A file's name is anyone's who could write there: shown escaped, on its own line.
    for (const auto& file : found.withoutRecord)
        out << "file without a record: " << escapeControls(file.string()) << "\n";
    for (const auto& file : found.withoutFile)
        out << "record without a file: " << escapeControls(file.string()) << "\n";
    out << found.withoutRecord.size() << " files without records, " << found.withoutFile.size()
        << " records without files\n";
    return found.empty();
}

}  // namespace arm::server
