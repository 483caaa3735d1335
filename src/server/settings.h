#pragma once
// Settings of arm-server: defaults, then a settings file and the site's files beside it, then
// ARM_* environment variables.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "database.h"
#include "mail.h"

namespace arm::server {

// An IPv4 or IPv6 address, or a network of them written address/prefix (CIDR).
class Network {
  public:
    // Throws, naming the setting and the entry, when the text is neither.
    static Network parse(const std::string& setting, const std::string& text);
    // The address (as the listener writes a peer's) lies in the network; an IPv4 address mapped
    // into IPv6 (::ffff:a.b.c.d) counts as the IPv4 one. Anything not an address lies nowhere.
    bool contains(const std::string& address) const;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    std::array<unsigned char, 16> bytes_{};
    unsigned prefix_ = 0;  // leading bits that count
};

struct Settings {
    // Database
    std::string dbHost = "127.0.0.1";
    std::vector<std::pair<std::string, unsigned>> dbOtherNodes;  // port 0: db_port
    unsigned dbPort = 3306;
    std::string dbUser = "arm";
    std::string dbPassword;
    std::string dbName = "arm";
    unsigned dbPoolSize = 16;
    unsigned dbTimeoutSeconds = 30;  // a statement that hangs longer fails (read/write timeout)
    unsigned dbWaitSeconds = 10;     // longest wait for a free pooled connection
    unsigned dbSyncWait = 0;         // Galera: wsrep_sync_wait of every connection (0: unset)
    std::string migrationsDir = "db/migrations";
    // TLS to a database on another machine: the CA that signed its certificate (checked, with
    // its name), and this client's own certificate and key where the database asks for one
    std::string dbTlsCa, dbTlsCert, dbTlsKey;
    // Data service
    std::string dataHost = "127.0.0.1";
    unsigned dataPort = 17005;
    std::string contextPath = "/datasnap/";
    std::string serviceUser = "vazuv";
    std::string servicePassword = "Pelmazu604!81";
    std::size_t maxBodyBytes = 1024 * 1024;
    unsigned sessionIdleSeconds = 2 * 60 * 60;
    unsigned ioThreads = 0;          // I/O threads of each listener (0: one per core)
    unsigned httpThreads = 0;        // worker threads of each listener (0: db_pool_size)
    unsigned headSeconds = 10;       // a new connection's whole request head
    unsigned idleSeconds = 30;       // a kept-alive connection's wait for its next request
    unsigned bodyGraceSeconds = 10;  // a body may pause this long, and is rated after it
    unsigned minBodyBytesPerSecond = 2048;
    unsigned maxConnections = 20000;  // per listener
    unsigned maxConnectionsPerAddress = 256;
    // Balancers in front of the server (comma-separated addresses or networks): from these the
    // client's address is the last one in X-Forwarded-For; from anyone else the header is ignored.
    std::vector<Network> trustedProxies;
    // Admin listener (GET /metrics); port 0: none
    std::string adminHost = "127.0.0.1";
    unsigned adminPort = 0;
    // On SIGTERM the requests under way are finished for up to this long before the exit
    unsigned drainSeconds = 30;
    unsigned bcryptThreads = 0;           // 0: one per core
    unsigned migrationLeaseSeconds = 30;  // an unrenewed migration claim is a dead process's
    unsigned bcryptWaitSeconds = 30;      // longest expected wait for bcrypt before a 503
    // Document server
    std::string docHost = "127.0.0.1";
    unsigned docPort = 17002;
    std::string docRoot = "docroot";
    std::string appealsDir = "appeals";
    std::size_t maxUploadBytes = 52428800;
    // The temporary files of all the uploads under way together (each reserves its length).
    std::size_t uploadBudgetBytes = 8 * 52428800ull;
    std::size_t docSendBufferBytes = 64 * 1024;  // kernel send buffer per connection (0: its own)
    // Mail and the limits on mailing one address
    MailSettings mail;
    unsigned codeTtlSeconds = 15 * 60;
    unsigned limitWindowSeconds = 15 * 60;
    unsigned codesPerAddress = 5;
    unsigned recoveriesPerAddress = 3;
    unsigned mailsPerClientAddress = 20;  // codes and recoveries one client address asks for
    // Failed logins within the window: of one login from one client address (the lock a pupil
    // meets), of one login from anywhere (guessing from many addresses), from one address
    unsigned failedLoginsPerLoginAndAddress = 10;
    unsigned failedLoginsPerLogin = 100;
    unsigned failedLoginsPerAddress = 100;
    unsigned lookupMissesPerAddress = 100;  // misses of the session-less lookups, per window
    // Answers of a timed test are taken until its start + duration + this grace
    unsigned answerGraceSeconds = 30;
    // The lists every pupil shares (the rating, the olympiads, the period) are kept this long
    unsigned sharedReplySeconds = 5;
    // Signed links to private files (the pupils' works): HMAC secret and life
    std::string linkSecret;
    unsigned linkTtlSeconds = 300;
    // TLS for either listener (both need a certificate and a key)
    std::string dataTlsCert, dataTlsKey, docTlsCert, docTlsKey;

    // Where these settings came from: the files read, in order, and the ARM_* environment
    // variables that overrode them (names only).
    std::vector<std::string> files;
    std::vector<std::string> environmentNames;
    // Where each key set was set last: "FILE:LINE", or "the environment (ARM_KEY)".
    std::map<std::string, std::string> origins;

    // Reads "key = value" lines ('#' starts a comment), then those of the files path.d/*.conf
    // in name order, each overriding what came before; throws on an unknown key or bad value.
    void loadFile(const std::string& path);
    // ARM_<KEY> in upper case overrides the key, e.g. ARM_DB_PASSWORD.
    void loadEnvironment();
    // One setting as a settings file writes it; throws on an unknown key or bad value.
    void set(const std::string& key, const std::string& value);
    // The database connection these settings describe (the pool's limits included).
    db::Config database() const;
    // Throws on settings the server must not serve with (those of the migrations included).
    void check() const;
    // Throws on settings the migrations cannot run with.
    void checkMigrations() const;
    // What the admin is told at every start about settings that are accepted but unsafe.
    std::vector<std::string> warnings() const;
    static std::string help();
    // These settings as a settings file: each key with its description, those that differ from
    // the defaults set, the others commented out; a secret is never shown, only whether it is
    // set.
    std::string asFile() const;

  private:
    void loadLines(const std::string& path);
};

}  // namespace arm::server
