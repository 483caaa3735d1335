#pragma once
// The files that records point to: the uploaded appeals (gor_appeal.fileName, in appeals_dir)
// and the pupils' works in the private folders of the document root (an original per
// gor_untestedwork row, a checked one per gor_testedwork row).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "database.h"
#include "settings.h"

namespace arm::server {

// An appeal file still arriving lies in the appeals folder under this prefix until it is
// recorded.
inline constexpr const char* kUploadPrefix = ".upload-";

// A folder of such files, with its name in a backup ("appeals", "docroot/untestedwork").
struct StoredFolder {
    std::string name;
    std::filesystem::path path;
};

// The appeals folder and each private folder at the top of the document root.
std::vector<StoredFolder> storedFolders(const Settings& settings);

// The stored files of a folder, lexically normal, in the byte order of their paths, appeals
// still arriving left out, each given to `take` as the walk finds it (nothing is gathered but
// one folder's names); none when it does not exist. Throws when it cannot be read or holds a
// symbolic link.
void forEachFileIn(const StoredFolder& folder,
                   const std::function<void(const std::filesystem::path&)>& take);

// Free bytes of the file system the folder is on, -1 when it cannot be told.
std::int64_t freeBytes(const std::filesystem::path& folder);

// Where a folder of a backup goes: appeals_dir, or its place in the document root.
std::filesystem::path placeOf(const Settings& settings, const std::string& backupName);

// The document root's paths ("untestedwork/MAT_30_7_1204_1.PDF") of the works on record: of
// every pupil, or of one.
std::vector<std::string> recordedWorks(db::Connection& connection,
                                       std::optional<std::int64_t> user = std::nullopt);

// Lists every stored file that no record points to and every record whose file is not there,
// one a line, then their numbers; true when there is none.
bool reportFileMismatches(db::Connection& connection, const Settings& settings, std::ostream& out);

}  // namespace arm::server
