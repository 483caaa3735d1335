#include "database_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace arm::server {
namespace {

namespace fs = std::filesystem;

// A value of an option file in double quotes, where the client reads \\, \" and \n as escapes.
std::string quoted(const std::string& value) {
    // The value a"b\c is written as "a\"b\\c". A line break becomes a backslash and an n, so a
    // value cannot end its line and begin another option.
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A folder of mode 0700 under the temporary folder holding the option file, removed with it.
class PrivateOptionFile {
  public:
    explicit PrivateOptionFile(const Settings& settings) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/arm-server-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a private temporary folder: " +
                                     std::string(std::strerror(errno)));
        folder_ = pattern;
        path_ = folder_ + "/client.cnf";
        const std::string text = "[client]\nhost=" + quoted(settings.dbHost) +
                                 "\nport=" + std::to_string(settings.dbPort) +
                                 "\nuser=" + quoted(settings.dbUser) +
                                 "\npassword=" + quoted(settings.dbPassword) + "\n";
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        if (!written) {
            remove();
            throw std::runtime_error("cannot write the database option file in " + folder_);
        }
    }
    ~PrivateOptionFile() { remove(); }
    PrivateOptionFile(const PrivateOptionFile&) = delete;
    PrivateOptionFile& operator=(const PrivateOptionFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    void remove() {
        // The error_code overload reports failure without throwing, as this also runs from the
        // destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string folder_, path_;
};

}  // namespace

void runDatabaseTool(const Settings& settings, const std::string& program,
                     const std::vector<std::string>& args, int input, int output) {
    const PrivateOptionFile options(settings);
    // The option file must come first: the programs read --defaults-extra-file only there.
    std::vector<std::string> words = {program, "--defaults-extra-file=" + options.path()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t child = 0;
    const int failed =
        posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed (" +
                                 (WIFEXITED(status)
                                      ? "exit status " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status))) +
                                 ")");
}

}  // namespace arm::server
