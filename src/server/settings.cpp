#include "settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace arm::server {
namespace {

// One row of the settings table. assign parses the text, and show gives text that assign accepts
// again, which lets asFile write what loadFile can read. Both take the Settings as an argument, so
// one table serves every object, the defaults included.
struct Key {
    const char* name;
    const char* description;
    std::function<void(Settings&, const std::string&)> assign;
    std::function<std::string(const Settings&)> show;
    bool secret = false;  // never shown: neither in --help nor in --print-config
};

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    // For a text of nothing but whitespace begin is npos, and substr would throw out_of_range on
    // it.
    if (begin == std::string::npos) return "";
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// The entries of a comma-separated list setting, each without the spaces around it. An empty
// value is an empty list; an empty entry (",," or a comma at an end) is refused.
std::vector<std::string> listEntries(const std::string& key, const std::string& value) {
    std::vector<std::string> entries;
    // Without this test a blank value would reach the loop and be refused as an empty entry, so a
    // list could not be left blank.
    if (trim(value).empty()) return entries;
    for (std::size_t at = 0;;) {
        const auto comma = value.find(',', at);
        // At the last entry comma is npos and the count comma - at is huge, which substr cuts to
        // the end of the text. "a, b" gives "a" and, from " b", "b"; in "a," the last at equals
        // the size, so substr gives an empty text and the entry is refused.
        entries.push_back(trim(value.substr(at, comma - at)));
        if (entries.back().empty())
            throw std::runtime_error("setting " + key + ": an empty entry in the list: " + value);
        if (comma == std::string::npos) return entries;
        at = comma + 1;
    }
}

std::vector<Network> toNetworks(const std::string& key, const std::string& value) {
    std::vector<Network> out;
    for (const auto& entry : listEntries(key, value)) out.push_back(Network::parse(key, entry));
    return out;
}

// Writes the list in the form toNetworks reads; out is still empty at the first entry, which
// therefore gets no separator.
std::string joined(const std::vector<Network>& networks) {
    std::string out;
    for (const auto& n : networks) out += (out.empty() ? "" : ", ") + n.text();
    return out;
}

using AddressBytes = std::array<unsigned char, 16>;

// The address in IPv6 form, an IPv4 one mapped (::ffff:a.b.c.d), and the bits its text gave (32
// or 128); nothing when the text is not an address. A zone ("%eth0") is left out.
std::optional<std::pair<AddressBytes, unsigned>> addressBytes(const std::string& text) {
    const std::string plain = text.substr(0, text.find('%'));
    AddressBytes bytes{};
    if (inet_pton(AF_INET, plain.c_str(), bytes.data() + 12) == 1) {
        bytes[10] = bytes[11] = 0xff;
        return std::pair{bytes, 32u};
    }
    if (inet_pton(AF_INET6, plain.c_str(), bytes.data()) == 1) return std::pair{bytes, 128u};
    return std::nullopt;
}

// The first `bits` bits of both are the same.
bool samePrefix(const AddressBytes& a, const AddressBytes& b, unsigned bits) {
    const unsigned whole = bits / 8, rest = bits % 8;
    if (std::memcmp(a.data(), b.data(), whole) != 0) return false;
    // The low byte of the shifted value has its top rest bits set: rest 4 gives 0x0ff0, cut to
    // 0xf0.
    const auto mask = static_cast<unsigned char>(0xff00u >> rest);
    // With 128 bits whole is 16, one past the arrays; rest is then 0 and the test ends before
    // either is indexed.
    return rest == 0 || ((a[whole] ^ b[whole]) & mask) == 0;
}

unsigned toUnsigned(const std::string& key, const std::string& value) {
    try {
        std::size_t used = 0;
        const unsigned long n = std::stoul(value, &used);
        if (used == value.size()) return static_cast<unsigned>(n);
    } catch (...) {
    }
    throw std::runtime_error("setting " + key + ": not a number: " + value);
}

#define ARM_TEXT(key, member, text)                                         \
    Key {                                                                   \
        key, text, [](Settings& s, const std::string& v) { s.member = v; }, \
            [](const Settings& s) { return s.member; }                      \
    }
#define ARM_SECRET(key, member, text)                                       \
    Key {                                                                   \
        key, text, [](Settings& s, const std::string& v) { s.member = v; }, \
            [](const Settings& s) { return s.member; }, true                \
    }
#define ARM_NUMBER(key, member, text)                                                        \
    Key {                                                                                    \
        key, text, [](Settings& s, const std::string& v) { s.member = toUnsigned(key, v); }, \
            [](const Settings& s) { return std::to_string(s.member); }                       \
    }

#define ARM_NETWORKS(key, member, text)                                                      \
    Key {                                                                                    \
        key, text, [](Settings& s, const std::string& v) { s.member = toNetworks(key, v); }, \
            [](const Settings& s) { return joined(s.member); }                               \
    }

// "10.0.0.2:3306, db3" -> the nodes; a node without a port has db_port's.
std::vector<std::pair<std::string, unsigned>> toNodes(const std::string& key,
                                                      const std::string& value) {
    std::vector<std::pair<std::string, unsigned>> out;
    for (const auto& item : listEntries(key, value)) {
        const std::size_t colon = item.rfind(':');
        if (colon == std::string::npos)
            out.emplace_back(item, 0);
        else
            out.emplace_back(item.substr(0, colon), toUnsigned(key, item.substr(colon + 1)));
        if (out.back().first.empty() || out.back().second > 65535)
            throw std::runtime_error("setting " + key + ": not host:port: " + item);
    }
    return out;
}

std::string joinedNodes(const std::vector<std::pair<std::string, unsigned>>& nodes) {
    std::string out;
    for (const auto& [host, port] : nodes)
        out += (out.empty() ? "" : ", ") + host + (port == 0 ? "" : ":" + std::to_string(port));
    return out;
}

#define ARM_NODES(key, member, text)                                                      \
    Key {                                                                                 \
        key, text, [](Settings& s, const std::string& v) { s.member = toNodes(key, v); }, \
            [](const Settings& s) { return joinedNodes(s.member); }                       \
    }

#define ARM_FLAG(key, member, text)                                                               \
    Key {                                                                                         \
        key, text, [](Settings& s, const std::string& v) { s.member = v == "1" || v == "true"; }, \
            [](const Settings& s) { return std::string(s.member ? "1" : "0"); }                   \
    }

const std::vector<Key>& keys() {
    static const std::vector<Key> all = {
        ARM_TEXT("db_host", dbHost, "MariaDB host"),
        ARM_NODES("db_other_nodes", dbOtherNodes,
                  "the other nodes of a cluster (host:port, comma-separated): when the node in use "
                  "cannot serve, requests move to the next, and back after 30 s"),
        ARM_NUMBER("db_port", dbPort, "MariaDB port"),
        ARM_TEXT("db_user", dbUser, "MariaDB account"),
        ARM_SECRET("db_password", dbPassword, "MariaDB password"),
        ARM_TEXT("db_name", dbName, "database name"),
        ARM_NUMBER("db_pool_size", dbPoolSize, "connections in the pool"),
        ARM_TEXT("db_tls_ca", dbTlsCa,
                 "PEM CA bundle that signs the database's certificate: the connection uses TLS "
                 "and checks the database's certificate and name"),
        ARM_TEXT("db_tls_cert", dbTlsCert,
                 "PEM client certificate for a database that asks for one (TLS)"),
        ARM_TEXT("db_tls_key", dbTlsKey, "PEM private key of db_tls_cert"),
        ARM_TEXT("migrations_dir", migrationsDir,
                 "folder of the numbered schema files (--init-db, --migrate)"),
        ARM_TEXT("data_host", dataHost, "address the data service listens on"),
        ARM_NUMBER("data_port", dataPort, "data service port"),
        ARM_TEXT("context_path", contextPath, "path under which the data service answers"),
        ARM_TEXT("service_user", serviceUser, "service account of the clients (HTTP Basic)"),
        ARM_SECRET("service_password", servicePassword, "service password of the clients"),
        ARM_NUMBER("db_timeout_seconds", dbTimeoutSeconds,
                   "a database statement that takes longer fails (503)"),
        ARM_NUMBER("db_wait_seconds", dbWaitSeconds,
                   "longest wait for a free database connection (then 503)"),
        ARM_NUMBER("db_sync_wait", dbSyncWait,
                   "on a Galera cluster, wsrep_sync_wait of every connection: 1 makes reads "
                   "wait for the cluster's latest commit (sessions, logins, codes, test rules "
                   "right on every node, about 10 % read cost); 0 leaves the server's default"),
        ARM_NUMBER("max_body_bytes", maxBodyBytes, "largest request body of the data service"),
        ARM_NUMBER("session_idle_seconds", sessionIdleSeconds,
                   "a session ends after this idle time"),
        ARM_NUMBER("io_threads", ioThreads,
                   "threads of each listener that read and write its connections and run a "
                   "request's handler at once while another of them stays free for new "
                   "connections (0: one per core, at least four)"),
        ARM_NUMBER("http_threads", httpThreads,
                   "threads of each listener that run handlers when no I/O thread may, and send "
                   "mail (0: as many as db_pool_size)"),
        ARM_NUMBER("head_seconds", headSeconds,
                   "a new connection's request head must arrive within"),
        ARM_NUMBER("idle_seconds", idleSeconds,
                   "a kept-alive connection is closed after this idle time"),
        ARM_NUMBER("body_grace_seconds", bodyGraceSeconds,
                   "a request body or a reply may pause this long, and is rated after it"),
        ARM_NUMBER("min_body_bytes_per_second", minBodyBytesPerSecond,
                   "slowest accepted request body, and slowest reader of a reply, after the grace"),
        ARM_NUMBER("max_connections", maxConnections, "open connections per listener"),
        ARM_NUMBER("max_connections_per_address", maxConnectionsPerAddress,
                   "open connections per client address"),
        ARM_NETWORKS("trusted_proxies", trustedProxies,
                     "balancers whose X-Forwarded-For names the client (comma-separated IP "
                     "addresses or networks address/prefix)"),
        ARM_TEXT("admin_host", adminHost,
                 "address of the admin listener (GET /metrics for Prometheus); keep it off the "
                 "internet"),
        ARM_NUMBER("admin_port", adminPort, "admin listener port (0: no admin listener)"),
        ARM_NUMBER("drain_seconds", drainSeconds,
                   "on SIGTERM, the requests under way (uploads too) are finished for up to this "
                   "long; new connections are refused meanwhile"),
        ARM_NUMBER("bcrypt_threads", bcryptThreads, "password hashing threads (0: one per core)"),
        ARM_NUMBER("migration_lease_seconds", migrationLeaseSeconds,
                   "a migration's claim not renewed for this long is a process's that is gone: "
                   "another start applies the migration again (at least 6)"),
        ARM_NUMBER("bcrypt_wait_seconds", bcryptWaitSeconds,
                   "a password check expected to wait longer for bcrypt is refused with 503"),
        ARM_TEXT("doc_host", docHost, "address the document server listens on"),
        ARM_NUMBER("doc_port", docPort, "document server port"),
        ARM_TEXT("doc_root", docRoot, "folder of the served documents"),
        ARM_TEXT("appeals_dir", appealsDir, "folder where uploaded appeal files are stored"),
        ARM_NUMBER("max_upload_bytes", maxUploadBytes, "largest appeal file"),
        ARM_NUMBER("upload_budget_bytes", uploadBudgetBytes,
                   "room on disk for all the appeal uploads under way together"),
        ARM_NUMBER("doc_send_buffer_bytes", docSendBufferBytes,
                   "kernel send buffer of each document connection (0: the kernel's own, which "
                   "grows to megabytes and keeps a slow reader's file out of the minimum rate)"),
        ARM_TEXT("smtp_host", mail.host, "SMTP server of the organisation's mailbox"),
        ARM_NUMBER("smtp_port", mail.port, "SMTP port (STARTTLS)"),
        ARM_TEXT("smtp_user", mail.user, "mailbox login, also the sender address"),
        ARM_SECRET("smtp_password", mail.password, "mailbox password"),
        ARM_TEXT("smtp_from", mail.from, "sender address when it differs from the login"),
        ARM_TEXT("smtp_sender_name", mail.senderName, "sender name on every mail"),
        ARM_FLAG("smtp_require_tls", mail.requireTls,
                 "1: STARTTLS with TLS 1.2+ before AUTH; 0 only for a relay without AUTH"),
        ARM_TEXT("smtp_ca_file", mail.caFile,
                 "PEM CA bundle that signs the SMTP server's certificate"),
        ARM_NUMBER("code_ttl_seconds", codeTtlSeconds, "life of a confirmation code"),
        ARM_NUMBER("limit_window_seconds", limitWindowSeconds, "window of the mailing limits"),
        ARM_NUMBER("codes_per_address", codesPerAddress,
                   "confirmation codes per address in the window"),
        ARM_NUMBER("recoveries_per_address", recoveriesPerAddress,
                   "password recoveries per address in the window"),
        ARM_NUMBER(
            "mails_per_client_address", mailsPerClientAddress,
            "confirmation codes and recoveries one client address may ask for in the window"),
        ARM_NUMBER("failed_logins_per_login_and_address", failedLoginsPerLoginAndAddress,
                   "failed logins of one login from one client address in the window before "
                   "that address is refused for it"),
        ARM_NUMBER("failed_logins_per_login", failedLoginsPerLogin,
                   "failed logins of one login from any addresses in the window before logins "
                   "are refused"),
        ARM_NUMBER("failed_logins_per_address", failedLoginsPerAddress,
                   "failed logins from one client address in the window"),
        ARM_NUMBER("lookup_misses_per_address", lookupMissesPerAddress,
                   "logins looked up, or unknown to recover or taken for a code, per client "
                   "address within limit_window_seconds (each process counts its own)"),
        ARM_NUMBER("answer_grace_seconds", answerGraceSeconds,
                   "answers of a timed test are taken this long after its time is up"),
        ARM_NUMBER("shared_reply_seconds", sharedReplySeconds,
                   "the lists every pupil shares (the rating, the olympiads, the current period) "
                   "are kept this long in each process, so a change shows within it (0: never)"),
        ARM_SECRET("link_secret", linkSecret,
                   "key of the signed links to pupils' works (same in every process; empty: "
                   "a random one per process)"),
        ARM_NUMBER("link_ttl_seconds", linkTtlSeconds, "life of a signed link to a work"),
        ARM_TEXT("data_tls_cert", dataTlsCert, "PEM certificate: serve the data port over TLS"),
        ARM_TEXT("data_tls_key", dataTlsKey, "PEM private key of data_tls_cert"),
        ARM_TEXT("doc_tls_cert", docTlsCert, "PEM certificate: serve the document port over TLS"),
        ARM_TEXT("doc_tls_key", docTlsKey, "PEM private key of doc_tls_cert"),
    };
    return all;
}

}  // namespace

Network Network::parse(const std::string& setting, const std::string& text) {
    const auto refuse = [&](const std::string& why) {
        return std::runtime_error("setting " + setting + ": " + text + " " + why);
    };
    const auto slash = text.find('/');
    const auto address = addressBytes(text.substr(0, slash));
    if (!address || text.find('%') != std::string::npos)
        throw refuse("is not an IP address or network (address/prefix)");
    Network n;
    n.text_ = text;
    n.bytes_ = address->first;
    const unsigned given = address->second;
    unsigned bits = given;
    if (slash != std::string::npos) {
        const std::string prefix = text.substr(slash + 1);
        if (prefix.empty() || prefix.size() > 3 ||
            prefix.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(prefix) > given)
            throw refuse("has no prefix length from 0 to " + std::to_string(given));
        bits = static_cast<unsigned>(std::stoul(prefix));
    }
    n.prefix_ = 128 - given + bits;
    AddressBytes network{};
    std::copy_n(n.bytes_.begin(), n.prefix_ / 8 + (n.prefix_ % 8 != 0), network.begin());
    if (n.prefix_ % 8 != 0)
        network[n.prefix_ / 8] &= static_cast<unsigned char>(0xff00u >> n.prefix_ % 8);
    if (network != n.bytes_) throw refuse("has address bits set past its prefix");
    return n;
}

bool Network::contains(const std::string& address) const {
    const auto bytes = addressBytes(address);
    // For text that is no address the && ends at the empty optional, before it is read. The bit
    // count the address came with is ignored: prefix_ alone decides how much is compared.
    return bytes && samePrefix(bytes->first, bytes_, prefix_);
}

// The key must match a table name exactly, lower case included. When assign throws on a bad number
// or network, the member keeps its earlier value, since parsing comes before the assignment.
void Settings::set(const std::string& key, const std::string& value) {
    for (const auto& k : keys()) {
        if (key == k.name) {
            k.assign(*this, value);
            return;
        }
    }
    throw std::runtime_error("unknown setting: " + key);
}

void Settings::loadFile(const std::string& path) {
    loadLines(path);
    // The site's own settings beside it, which no package ships (FILE.d/*.conf, in name order).
    std::error_code error;
    std::vector<std::filesystem::path> more;
    // A folder that does not exist sets error instead of throwing and gives an iterator already at
    // its end, so the loop runs zero times. For a file arm.conf the folder is arm.conf.d.
    for (const auto& entry : std::filesystem::directory_iterator(path + ".d", error))
        if (entry.path().extension() == ".conf") more.push_back(entry.path());
    // A directory is listed in no fixed order; sorting settles who wins when a key is set twice:
    // 20-site.conf is read after 10-base.conf and overrides it.
    std::sort(more.begin(), more.end());
    for (const auto& file : more) loadLines(file.string());
}

void Settings::loadLines(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the settings file " + path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            throw std::runtime_error(path + ":" + std::to_string(number) +
                                     ": expected key = value");
        const std::string key = trim(line.substr(0, eq));
        set(key, trim(line.substr(eq + 1)));
        origins[key] = path + ":" + std::to_string(number);
    }
    files.push_back(path);
}

void Settings::loadEnvironment() {
    for (const auto& k : keys()) {
        std::string name = "ARM_";
        for (const char* c = k.name; *c != '\0'; ++c)
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (const char* value = std::getenv(name.c_str())) {
            k.assign(*this, value);
            environmentNames.push_back(name);
            origins[k.name] = "the environment (" + name + ")";
        }
    }
}

db::Config Settings::database() const {
    db::Config config;
    config.host = dbHost;
    config.port = dbPort;
    config.user = dbUser;
    config.password = dbPassword;
    config.database = dbName;
    config.connectTimeoutSeconds = std::min(5u, dbTimeoutSeconds);
    config.timeoutSeconds = dbTimeoutSeconds;
    config.poolWaitSeconds = dbWaitSeconds;
    config.syncWait = dbSyncWait;
    config.tlsCa = dbTlsCa;
    config.tlsCert = dbTlsCert;
    config.tlsKey = dbTlsKey;
    for (auto [host, port] : dbOtherNodes)
        config.otherNodes.emplace_back(host, port == 0 ? dbPort : port);
    return config;
}

void Settings::checkMigrations() const {
    // A claim is renewed six times within its lease, each renewal given a third of it.
    if (migrationLeaseSeconds < 6)
        throw std::runtime_error(
            "setting migration_lease_seconds = " + std::to_string(migrationLeaseSeconds) +
            ": at least 6 (a migration's claim is renewed every sixth of it)");
}

void Settings::check() const {
    checkMigrations();
    if (servicePassword.empty())
        throw std::runtime_error(
            "setting service_password is empty: the data service would let in anyone who gives "
            "the user name alone; set the password the clients use");
    // Everything under the document root is served to anyone.
    namespace fs = std::filesystem;
    const auto resolved = [](const std::string& folder) {
        std::error_code error;
        fs::path path = fs::weakly_canonical(folder, error).lexically_normal();
        return path.has_filename() ? path : path.parent_path();
    };
    const fs::path root = resolved(docRoot);
    const fs::path appeals = resolved(appealsDir);
    if (std::mismatch(root.begin(), root.end(), appeals.begin(), appeals.end()).first == root.end())
        throw std::runtime_error("appeals_dir = " + appealsDir +
                                 " lies inside doc_root = " + docRoot +
                                 ": the pupils' stored appeals would be served to anyone without a "
                                 "session; keep the appeals folder outside the document root");
}

// Unlike check it refuses nothing: each finding becomes a text for the caller to show, and one
// call may return several.
std::vector<std::string> Settings::warnings() const {
    std::vector<std::string> out;
    // Settings() carries the defaults, so this test follows a change of the default without a
    // second copy of it here.
    if (servicePassword == Settings().servicePassword)
        out.push_back(
            "service_password is the built-in default, which every copy of the program knows: "
            "anyone who reaches the data port passes its password check; set a password of "
            "your own here and in the clients");
    if (linkSecret.empty())
        out.push_back(
            "link_secret is empty: each process signs the links to the pupils' works with a "
            "random key of its own, so a link made by one process is refused by another (and "
            "by the same one after a restart); set the same link_secret, 32 bytes or more, in "
            "every process");
    else if (linkSecret.size() < 32)
        out.push_back(
            "link_secret is shorter than 32 bytes: links to the pupils' works can be forged "
            "more easily; set a random link_secret of 32 bytes or more, the same in every "
            "process");
    static const Network loopback[] = {Network::parse("loopback", "127.0.0.0/8"),
                                       Network::parse("loopback", "::1")};
    const auto local = [](const std::string& host) {
        return std::any_of(std::begin(loopback), std::end(loopback),
                           [&](const Network& n) { return n.contains(host); });
    };
    // Port 0 means there is no admin listener, so its address does not matter then.
    if (adminPort != 0 && !local(adminHost))
        out.push_back("admin_host = " + adminHost +
                      " is not a loopback address: anyone who reaches it reads the metrics (no "
                      "credentials are asked there); keep the admin port behind a firewall");
    if (!local(dataHost) && dataTlsCert.empty())
        out.push_back("data_host = " + dataHost +
                      " is not a loopback address and the data port has no TLS (data_tls_cert, "
                      "data_tls_key): the service password, the pupils' passwords and their "
                      "sessions cross the network in clear text; set both, or listen on "
                      "loopback behind a balancer that terminates TLS");
    return out;
}

std::string Settings::help() {
    // The values shown come from a freshly built object, so the help follows the initialisers of
    // Settings by itself.
    const Settings defaults;
    std::string out =
        "usage: arm-server [--config FILE] [--init-db | --migrate | --import-reference CSV |\n"
        "                  --backup DIR | --restore DIR | --check | --print-config]\n\n"
        "The data service and the document server of the participant workstation.\n"
        "  --init-db   build the schema in an empty database, then exit\n"
        "  --migrate   apply the schema changes the database has not had yet, then exit\n"
        "  --import-reference CSV  add or update the municipalities and schools of the file\n"
        "              (all of it or nothing), then exit\n"
        "  --backup DIR   the database, the stored appeals, the private works and the settings\n"
        "              files into the new folder DIR, with a manifest of checksums, then exit\n"
        "  --restore DIR  a backup into the empty database and folders of the settings, then exit\n"
        "  --check     list stored files without records and records without files, then exit\n"
        "              (status 1 when there are any)\n"
        "  --print-config  print the settings in force as a settings file, then exit\n"
        "  --version   print the release, then exit\n"
        "Without any of these it serves, once the database has had every schema change.\n\n"
        "Settings come from FILE (lines \"key = value\"), then from the files FILE.d/*.conf in\n"
        "name order (the site's own values and secrets), each overriding what came before;\n"
        "--config may be given again (a further instance's own values). Environment variables\n"
        "ARM_<KEY> (for example ARM_DB_PASSWORD) override them all. Settings and defaults:\n\n";
    for (const auto& k : keys()) {
        std::string line = "  " + std::string(k.name);
        // Descriptions start after 30 characters, or one space after a longer name: db_host, 9
        // characters with its indent, is padded to 30, while failed_logins_per_login_and_address,
        // 37 with it, is padded to 38.
        line.resize(std::max<std::size_t>(line.size() + 1, 30), ' ');
        line += k.description;
        // Tested before show is called, so the built-in value of a secret never enters the help
        // text.
        if (k.secret) {
            line += " (secret, never logged)";
        } else {
            const std::string value = k.show(defaults);
            line += value.empty() ? "" : " (" + value + ")";
        }
        out += line + "\n";
    }
    return out;
}

std::string Settings::asFile() const {
    const Settings defaults;
    std::string out =
        "# Settings of arm-server (arm-server --help lists them with their defaults).\n"
        "# Lines \"key = value\"; a commented key keeps its default. The files *.conf of the\n"
        "# folder named as this file with \".d\" added are read after it, in name order: the\n"
        "# site's values and secrets belong there. Environment variables ARM_<KEY> override all.\n";
    for (const auto& k : keys()) {
        out += "\n# " + std::string(k.description);
        // Where the value came from, on a line of its own ("# (...)").
        const auto origin = origins.find(k.name);
        const std::string from = origin == origins.end() ? "" : "# (from " + origin->second + ")\n";
        if (k.secret) {
            // Only whether it differs from its default, commented: no value to copy by mistake.
            const std::string value = k.show(*this);
            const bool set = value != k.show(defaults);
            out +=
                " (secret: set it in a file of the site; never logged)\n" + from +
                (set             ? ""
                 : value.empty() ? "# (empty)\n"
                                 : "# (built-in: the same in every installation; set your own)\n") +
                "#" + std::string(k.name) + " =" + (set ? " ******** (set, not shown)" : "") + "\n";
            continue;
        }
        const std::string value = k.show(*this);
        out += "\n" + from + std::string(value == k.show(defaults) ? "#" : "") + k.name + " =" +
               (value.empty() ? "" : " " + value) + "\n";
    }
    return out;
}

}  // namespace arm::server
