#include "test_database.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace arm::test {
namespace {

std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

unsigned freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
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

TestDatabase::TestDatabase() : config_(testInstance()) {
    static std::atomic<int> counter{0};
    const std::string dir = ARM_TEST_DB_DIR;
    config_.database = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const std::string command =
        "ARM_SERVER='" + std::string(ARM_SERVER_PROGRAM) + "' '" + sourcePath("scripts/db") +
        "' load '" + dir + "' " + config_.database + " >/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot load the test database: " + command);
}

TestDatabase::~TestDatabase() {
    try {
        db::Connection connection(config_);
        connection.run("DROP DATABASE `" + config_.database + "`");
    } catch (...) {
    }
}

db::Result TestDatabase::run(const std::string& sql, const std::vector<db::Value>& params) {
    db::Connection connection(config_);
    return connection.run(sql, params);
}

std::pair<int, std::string> runCommand(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace arm::test
