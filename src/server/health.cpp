#include "health.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "migrations.h"
#include "services.h"
#include "stored_files.h"

namespace arm::server {
namespace {

// An upload at its largest, and some.
constexpr std::int64_t kRoomForUploads = 64LL << 20;
// A mail server that refused a message this recently is said to be failing.
constexpr std::int64_t kMailFailingSeconds = 10 * 60;

std::string databaseState(Services& services) {
    try {
        auto connection = services.pool.borrow();
        requireCurrentSchema(*connection, services.migrations.empty()
                                              ? listMigrations(services.settings.migrationsDir)
                                              : services.migrations);
        return "ok";
    } catch (const SchemaError&) {
        return "the schema does not match this program's (arm-server --migrate)";
    } catch (const std::exception& e) {
        return std::string("unreachable: ") + e.what();
    }
}

std::string diskState(const std::string& appeals) {
    // The folder is made at the first upload: until then its nearest existing parent is asked.
    std::error_code ignored;
    std::filesystem::path folder = std::filesystem::absolute(appeals, ignored);
    while (!std::filesystem::exists(folder, ignored) && folder.has_parent_path() &&
           folder != folder.parent_path())
        folder = folder.parent_path();
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot write into " + folder.string() + ": " + std::strerror(errno);
    const std::int64_t free = freeBytes(folder.string());
    if (free >= 0 && free < kRoomForUploads)
        return "full: " + std::to_string(free >> 20) + " MiB free in " + appeals;
    return "ok";
}

std::string mailState() {
    const long since = secondsSinceMailFailure();
    if (since >= 0 && since < kMailFailingSeconds)
        return "failing: the mail server refused a message " + std::to_string(since) + " s ago";
    return "ok";
}

}  // namespace

nlohmann::json healthOf(Services& services) {
    const std::string database = databaseState(services);
    nlohmann::json health = {{"status", database == "ok" ? "ok" : "unhealthy"},
                             {"database", database},
                             {"disk", diskState(services.settings.appealsDir)},
                             {"mail", mailState()}};
    if (database != "ok")  // in the words the monitors of earlier releases read
        health["error"] = database.rfind("unreachable", 0) == 0
                              ? "База данных недоступна"
                              : "Схема базы данных не соответствует версии сервера";
    nlohmann::json warnings = nlohmann::json::array();
    for (const char* part : {"disk", "mail"})
        if (health[part] != "ok")
            warnings.push_back(std::string(part) + ": " + health[part].get<std::string>());
    // A clock off the database's is served with, and said for the monitor to see.
    const std::int64_t offset = services.housekeeping.clockOffset();
    health["clockOffsetSeconds"] = offset;
    if (std::llabs(offset) > Housekeeping::kClockTolerance)
        warnings.push_back("clock: this machine's clock is " + std::to_string(-offset) +
                           " s off the database's");
    if (!warnings.empty()) health["warnings"] = warnings;
    return health;
}

}  // namespace arm::server
