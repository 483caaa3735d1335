#include "test_database.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "migrations.h"

namespace arm::test {
namespace {

std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

unsigned freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero, so the kernel picks a free one at bind and getsockname() tells
    // which. After close() nothing reserves it, so it should be used soon.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

std::string sourcePath(const std::string& relative) {
    return std::string(ARM_SOURCE_DIR) + "/" + relative;
}

db::Config testInstance() {
    db::Config config;
    std::ifstream(std::string(ARM_TEST_DB_DIR) + "/port") >> config.port;
    config.user = envOr("ARM_DB_USER", "arm");
    config.password = envOr("ARM_DB_PASSWORD", "arm-demo");
    return config;
}

db::Config emptyDatabase(const std::string& name) {
    db::Config config = testInstance();
    // This connection names no database, since the one wanted may not exist yet.
    db::Connection admin(config);
    admin.run("DROP DATABASE IF EXISTS `" + name + "`");
    admin.run("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    config.database = name;
    return config;
}

// Built in this process, as scripts/db load builds it with processes of its own: the schema by
// the server's own migrations, then the demo data. Some 250 tests start with one.
TestDatabase::TestDatabase() {
    static std::atomic<int> counter{0};
    // Process number and counter together give names such as "t4711_0" and "t4711_1", so neither
    // parallel processes nor several objects in one test collide.
    config_ = emptyDatabase("t" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    db::Connection connection(config_);
    std::ostringstream report;
    // The demo data needs the tables, so the migrations run first. Their report is collected and
    // dropped.
    server::initDatabase(connection, server::listMigrations(sourcePath("db/migrations")), report);
    std::ifstream demo(sourcePath("db/demo.sql"), std::ios::binary);
    connection.runScript(std::string(std::istreambuf_iterator<char>(demo), {}));
}

TestDatabase::~TestDatabase() {
    try {
        db::Connection connection(config_);
        connection.run("DROP DATABASE `" + config_.database + "`");
    } catch (...) {
    }
}

db::Result TestDatabase::run(const std::string& sql, const std::vector<db::Value>& params) {
    // Every call has a connection of its own, so a statement must not count on session variables
    // or an open transaction from the call before.
    db::Connection connection(config_);
    return connection.run(sql, params);
}

void stopProcess(pid_t pid) {
    ::kill(pid, SIGSTOP);
    const auto stopped = [pid] {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            std::ifstream in(task.path() / "stat");
            const std::string stat(std::istreambuf_iterator<char>(in), {});
            // The name may itself contain brackets or spaces, so the last ")" is sought. In "12
            // (arm) T" it is at 7 and the state at 9.
            const auto end = stat.rfind(')');  // the state follows the name in brackets
            if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] != 'T')
                return false;
        }
        // If the task directory could not be read, for example because the process is gone, this
        // is not taken as stopped.
        return !ec;
    };
    // Up to 5000 checks a millisecond apart, so the wait ends after some seconds even if a thread
    // never stops.
    for (int i = 0; i < 5000 && !stopped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::pair<int, std::string> runCommand(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    // The output has been read to its end before this waits for the shell; a child blocked on a
    // full pipe would otherwise never finish.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace arm::test
