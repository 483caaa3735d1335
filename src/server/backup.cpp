#include "backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "database_tools.h"
#include "migrations.h"
#include "sessions.h"
#include "stored_files.h"

namespace arm::server {
namespace {

namespace fs = std::filesystem;

const std::string kManifest = "MANIFEST.sha256";
const std::string kDump = "database.sql";
const std::string kSettings = "settings";
// Where each settings file of the backup was, with its mode: "name<TAB>path<TAB>mode" lines.
const std::string kPlaces = "settings/places.txt";

[[noreturn]] void failOn(const fs::path& path, const std::string& what) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// A descriptor closed with its owner.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A link is never followed: a link planted among the stored files (or in a backup) would copy
// whatever it points at, as root /etc/shadow.
Fd openToRead(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0 && errno == ELOOP) failOn(path, "is a symbolic link, which is not copied");
    if (fd.get() < 0) failOn(path, "cannot read");
    return fd;
}

// A new file of the given mode, whatever the umask; an existing one is never written over.
Fd createFile(const fs::path& path, mode_t mode) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0 || ::fchmod(fd.get(), mode) != 0) failOn(path, "cannot create");
    return fd;
}

class Sha256 {
  public:
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
    }
    void add(const char* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    std::string hexDigest() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &size);
        return hex(digest, size);
    }

  private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

// Reads a file through, handing each block to `output` (when given); returns its SHA-256.
std::string readThrough(const fs::path& from, int output = -1, const fs::path& to = {}) {
    const Fd in = openToRead(from);
    Sha256 hash;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failOn(from, "cannot read");
        if (got == 0) break;
        hash.add(buffer.data(), static_cast<std::size_t>(got));
        for (ssize_t done = 0; output >= 0 && done < got;) {
            const ssize_t put =
                ::write(output, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) failOn(to, "cannot write");
            done += put;
        }
    }
    return hash.hexDigest();
}

// How copies are made: a backup's private to whoever runs it; a restore's readable by the
// service's group and, run as root, owned by the owner of the folder each goes into, so that
// the service's user still reads them.
struct Modes {
    mode_t file, folder;
    bool takeFoldersOwner;
};
constexpr Modes kBackupModes{0600, 0700, false};
constexpr Modes kRestoreModes{0640, 0750, true};

void takeFoldersOwner(const fs::path& made, const Modes& modes) {
    struct stat folder {};
    if (modes.takeFoldersOwner && ::geteuid() == 0 &&
        ::stat(made.parent_path().c_str(), &folder) == 0 &&
        ::lchown(made.c_str(), folder.st_uid, folder.st_gid) != 0)
        failOn(made, "cannot hand over");
}

// The folder and those above it that are missing, each made with the mode.
void makeFolders(const fs::path& folder, const Modes& modes) {
    if (folder.empty() || fs::is_directory(folder)) return;
    makeFolders(folder.parent_path(), modes);
    if (::mkdir(folder.c_str(), modes.folder) != 0 || ::chmod(folder.c_str(), modes.folder) != 0)
        failOn(folder, "cannot make the folder");
    takeFoldersOwner(folder, modes);
}

// Copies a file that must not exist yet; returns the SHA-256 of what was copied.
std::string copyFile(const fs::path& from, const fs::path& to, const Modes& modes) {
    makeFolders(to.parent_path(), modes);
    const Fd out = createFile(to, modes.file);
    takeFoldersOwner(to, modes);
    return readThrough(from, out.get(), to);
}

// A folder a restore copies into: made when missing, written into by this user, with room for
// what goes there. Checked before anything is loaded, so that a restore never stops half-way.
void requireWritableRoom(const fs::path& target, std::uintmax_t bytes) {
    const std::string who =
        " (run the restore as the user the service runs as, who owns the folders: sudo -u "
        "arm-server)";
    try {
        makeFolders(target, kRestoreModes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(e.what() + who);
    }
    const fs::path probe = target / ".restore-probe";
    {
        Fd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            throw std::runtime_error("cannot write into " + target.string() + ": " +
                                     std::strerror(errno) + who);
    }
    ::unlink(probe.c_str());
    const std::int64_t free = freeBytes(target);
    if (free >= 0 && static_cast<std::uintmax_t>(free) < bytes)
        throw std::runtime_error("not enough room in " + target.string() + ": the backup's " +
                                 std::to_string(bytes / (1 << 20)) +
                                 " MiB there need more than the " +
                                 std::to_string(free / (1 << 20)) + " MiB free");
}

// The manifest: a name relative to the backup folder and its SHA-256 per line, as sha256sum
// writes them (a name with a backslash or a line feed escaped, its line marked by a backslash).
using Manifest = std::map<std::string, std::string>;

std::string manifestLine(const std::string& name, const std::string& hash) {
    std::string escaped;
    for (char c : name) escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    return (escaped != name ? "\\" : "") + hash + "  " + escaped + "\n";
}

Manifest readManifest(const fs::path& dir) {
    // A backup copied in by another user may be only unreadable: said as such.
    if (::access((dir / kManifest).c_str(), R_OK) != 0 && errno != ENOENT)
        failOn(dir / kManifest, "cannot read");
    std::ifstream in(dir / kManifest, std::ios::binary);
    if (!in) throw std::runtime_error("no " + kManifest + " in " + dir.string() + ": not a backup");
    Manifest out;
    std::string line;
    while (std::getline(in, line)) {
        const bool escaped = !line.empty() && line[0] == '\\';
        if (escaped) line.erase(0, 1);
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0 ||
            line.find_first_not_of("0123456789abcdef") < 64)
            throw std::runtime_error(kManifest + ": not a line of sha256sum: " + line);
        std::string name;
        for (std::size_t i = 66; i < line.size(); ++i) {
            if (escaped && line[i] == '\\' && i + 1 < line.size()) {
                name += line[++i] == 'n' ? '\n' : line[i];
            } else {
                name += line[i];
            }
        }
        out[name] = line.substr(0, 64);
    }
    return out;
}

// A name of the manifest as a relative path that stays inside the backup: no "..", no "." and
// no empty piece, not absolute.
fs::path insideName(const std::string& name) {
    const fs::path path(name);
    bool sound = !name.empty() && path.is_relative();
    for (const auto& piece : path) sound = sound && piece != ".." && piece != "." && !piece.empty();
    if (!sound) throw std::runtime_error(kManifest + " names a file outside the backup: " + name);
    return path;
}

// The folder of stored files that a name of the manifest lies in ("appeals", "docroot/x"),
// empty for the dump and the settings.
std::string storedFolderOf(const fs::path& name) {
    const std::vector<std::string> pieces(name.begin(), name.end());
    if (pieces[0] == kDump || pieces[0] == kSettings) return "";
    if (pieces[0] == "appeals" && pieces.size() > 1) return pieces[0];
    if (pieces[0] == "docroot" && pieces.size() > 2) return pieces[0] + "/" + pieces[1];
    throw std::runtime_error(kManifest + " names a file a backup does not hold: " + name.string());
}

// Empties a folder that was empty before (and removes it when it was made here), after a
// backup that failed half-way.
class Undo {
  public:
    Undo(const fs::path& dir, bool made) : dir_(dir), made_(made) {}
    ~Undo() {
        if (done_) return;
        std::error_code ignored;
        if (made_) {
            fs::remove_all(dir_, ignored);
            return;
        }
        for (const auto& entry : fs::directory_iterator(dir_, ignored))
            fs::remove_all(entry.path(), ignored);
    }
    void keep() { done_ = true; }

  private:
    fs::path dir_;
    bool made_, done_ = false;
};

}  // namespace

void backupRegion(const Settings& settings, const fs::path& dir, std::ostream& report) {
    const bool made = !fs::exists(dir);
    if (!made && (!fs::is_directory(dir) || !fs::is_empty(dir)))
        throw std::runtime_error(dir.string() +
                                 " is not an empty folder: a backup goes into a new one");
    makeFolders(dir, kBackupModes);
    if (::chmod(dir.c_str(), 0700) != 0) failOn(dir, "cannot protect");
    Undo undo(dir, made);
    // The manifest is written as the files are copied: a region's million files cost no memory.
    const Fd manifest = createFile(dir / kManifest, 0600);
    const auto record = [&](const std::string& name, const std::string& hash) {
        const std::string line = manifestLine(name, hash);
        if (::write(manifest.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            failOn(dir / kManifest, "cannot write");
    };

    {
        const Fd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        const Fd out = createFile(dir / kDump, 0600);
        runDatabaseTool(settings, "mariadb-dump",
                        {"--single-transaction", "--quick", "--no-tablespaces", "--hex-blob",
                         "--default-character-set=utf8mb4", "--", settings.dbName},
                        nothing.get(), out.get());
    }
    record(kDump, readThrough(dir / kDump));

    std::size_t files = 0;
    for (const auto& folder : storedFolders(settings)) {
        const fs::path base = folder.path.lexically_normal();
        forEachFileIn(folder, [&](const fs::path& file) {
            const std::string name = folder.name + "/" + file.lexically_relative(base).string();
            record(name, copyFile(file, dir / name, kBackupModes));
            ++files;
        });
    }
    std::set<std::string> settingsNames;
    std::string places;
    for (std::size_t i = 0; i < settings.files.size(); ++i) {
        const fs::path file(settings.files[i]);
        std::string name = kSettings + "/" + file.filename().string();
        if (!settingsNames.insert(name).second)
            name = kSettings + "/" + std::to_string(i) + "-" + file.filename().string();
        record(name, copyFile(file, dir / name, kBackupModes));
        struct stat st {};
        const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0640;
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        places +=
            name + "\t" + fs::absolute(file).lexically_normal().string() + "\t" + octal + "\n";
    }
    {
        const Fd out = createFile(dir / kPlaces, kBackupModes.file);
        if (::write(out.get(), places.data(), places.size()) != static_cast<ssize_t>(places.size()))
            failOn(dir / kPlaces, "cannot write");
    }
    record(kPlaces, readThrough(dir / kPlaces));
    if (::fsync(manifest.get()) != 0) failOn(dir / kManifest, "cannot write");
    undo.keep();
    report << "backup in " << dir.string() << ": database " << settings.dbName << ", " << files
           << " stored files, " << settings.files.size() << " settings files; check it with: cd "
           << dir.string() << " && sha256sum -c " << kManifest << "\n";
    if (!settings.environmentNames.empty()) {
        report << "warning: settings given by the environment are not in the backup:";
        for (const auto& name : settings.environmentNames) report << " " << name;
        report << "\n";
    }
}

void restoreRegion(const Settings& settings, db::Connection& connection, const fs::path& dir,
                   std::ostream& report) {
    const Manifest manifest = readManifest(dir);
    if (manifest.count(kDump) == 0) throw std::runtime_error(kManifest + " lists no " + kDump);
    // Everything is checked before anything is written.
    std::map<std::string, fs::path> targets;  // the folders of stored files, and where they go
    for (const auto& [name, hash] : manifest) {
        const fs::path path = insideName(name);
        if (readThrough(dir / path) != hash)
            throw std::runtime_error("the backup is damaged: " + name + " differs from " +
                                     kManifest);
        const std::string folder = storedFolderOf(path);
        if (!folder.empty()) targets.emplace(folder, placeOf(settings, folder));
    }
    const std::int64_t tables = tablesInDatabase(connection);
    if (tables > 0)
        throw std::runtime_error("the database " + settings.dbName + " holds " +
                                 std::to_string(tables) +
                                 " tables: a backup is restored into an empty one");
    std::map<std::string, std::uintmax_t> needs;  // bytes of stored files, by folder
    for (const auto& [name, hash] : manifest) {
        const std::string folder = storedFolderOf(insideName(name));
        if (!folder.empty()) needs[folder] += fs::file_size(dir / insideName(name));
    }
    for (const auto& [folder, target] : targets) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(target, error))
            if (entry.is_symlink() || !entry.is_directory())
                throw std::runtime_error(target.string() +
                                         " holds files: a backup is restored into empty folders");
        requireWritableRoom(target, needs[folder]);
    }

    {
        const Fd dump = openToRead(dir / kDump);
        // In the client's sandbox: a dump runs no client command (\! sh, \. file), whoever
        // edited it.
        runDatabaseTool(
            settings, "mariadb",
            {"--sandbox", "--default-character-set=utf8mb4", "--database=" + settings.dbName},
            dump.get(), STDOUT_FILENO);
    }
    std::size_t files = 0;
    for (const auto& [name, hash] : manifest) {
        const fs::path path = insideName(name);
        const std::string folder = storedFolderOf(path);
        if (folder.empty()) continue;
        const fs::path to = targets.at(folder) / path.lexically_relative(folder);
        if (copyFile(dir / path, to, kRestoreModes) != hash)
            throw std::runtime_error(name + " changed while it was restored");
        ++files;
    }
    report << "restored from " << dir.string() << ": database " << settings.dbName << ", " << files
           << " stored files";
    for (const auto& [folder, target] : targets)
        report << "; " << folder << " in " << target.string();
    report << "\n";
    if (manifest.count(kPlaces) != 0)
        report << "the settings files of the backup, and where they were: "
               << (dir / kPlaces).string() << "\n";
}

}  // namespace arm::server
