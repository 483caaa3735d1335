// Settings that cannot be misread: lists with spaces, addresses checked as they are read, a
// refusal of what the server must not serve with, and warnings of what it serves with unsafely.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "server_process.h"
#include "settings.h"
#include "test_database.h"

namespace arm {
namespace {

// The settings of a file holding these lines, read as the server reads its own.
server::Settings fromFile(const std::string& lines) {
    const std::string path =
        std::string(ARM_BINARY_DIR) + "/settings-test-" + std::to_string(::getpid()) + ".conf";
    std::ofstream(path) << lines;
    struct Removed {
        std::string path;
        ~Removed() { std::remove(path.c_str()); }
    } removed{path};
    server::Settings settings;
    settings.loadFile(path);
    return settings;
}

bool trusted(const server::Settings& settings, const std::string& address) {
    for (const auto& network : settings.trustedProxies)
        if (network.contains(address)) return true;
    return false;
}

TEST(Settings, ListEntriesAreTrimmedAddressesOrNetworks) {
    struct Case {
        std::string value;
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {"10.0.0.5, 127.0.0.1", {"10.0.0.5", "127.0.0.1"}, {"10.0.0.6", "127.0.0.2"}},
        {"  10.0.0.5 ,127.0.0.1\t", {"10.0.0.5", "127.0.0.1"}, {"10.0.0.50"}},
        {"10.1.0.0/16",
         {"10.1.0.0", "10.1.255.255", "::ffff:10.1.2.3"},
         {"10.2.0.1", "10.0.255.255"}},
        {"172.16.0.0/12", {"172.31.255.255"}, {"172.32.0.0", "172.15.255.255"}},
        {"2001:db8::/32, ::1",
         {"2001:db8::7", "2001:DB8:ffff::1", "::1"},
         {"2001:db9::1", "127.0.0.1"}},
        {"::ffff:10.0.0.5", {"10.0.0.5"}, {"10.0.0.6"}},
        {"0.0.0.0/0", {"203.0.113.9", "::ffff:192.0.2.1"}, {"2001:db8::1"}},
        {"", {}, {"127.0.0.1", "::1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("trusted_proxies = " + c.value);
        const auto settings = fromFile("trusted_proxies = " + c.value + "\n");
        for (const auto& address : c.in) EXPECT_TRUE(trusted(settings, address)) << address;
        for (const auto& address : c.out) EXPECT_FALSE(trusted(settings, address)) << address;
        // Written back as a settings file, the list reads the same (its place aside).
        auto back = fromFile(settings.asFile());
        auto first = settings;
        back.origins.clear();
        first.origins.clear();
        EXPECT_EQ(back.asFile(), first.asFile());
    }
}

// A bad entry stops the server at start, named with its setting, wherever it stands in the list.
TEST(Settings, ABadListEntryIsRefusedByName) {
    struct Case {
        std::string value, named;
    };
    const Case cases[] = {
        {"10.0.0.5, balancer.local", "balancer.local"},
        {"10.0.0.5; 127.0.0.1", "10.0.0.5; 127.0.0.1"},
        {"127.0.0.1, 10.0.0.256", "10.0.0.256"},
        {"10.0.0.0/33", "10.0.0.0/33"},
        {"10.0.0.0/", "10.0.0.0/"},
        {"10.0.0.0/+8", "10.0.0.0/+8"},
        {"10.0.0.5/8", "10.0.0.5/8"},
        {"::1/129", "::1/129"},
        {"fe80::1%eth0", "fe80::1%eth0"},
        {"10.0.0.5,,127.0.0.1", "10.0.0.5,,127.0.0.1"},
        {"127.0.0.1,", "127.0.0.1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("trusted_proxies = " + c.value);
        try {
            fromFile("trusted_proxies = " + c.value + "\n");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("trusted_proxies"), std::string::npos) << message;
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
        }
    }
}

// An empty service password would let the user name alone in: the server refuses to start,
// before it touches the database.
TEST(Settings, AnEmptyServicePasswordIsRefused) {
    const auto [code, output] = test::runCommand("ARM_SERVICE_PASSWORD= ARM_DB_PORT=1 '" +
                                                 std::string(ARM_SERVER_PROGRAM) + "'");
    EXPECT_EQ(code, 2) << "refused as a setting, not as a database out of reach";
    EXPECT_NE(output.find("service_password is empty"), std::string::npos) << output;
}

// A migration lease too short to be renewed six times within it is refused as a setting.
TEST(Settings, AMigrationLeaseUnderSixSecondsIsRefused) {
    const auto [code, output] = test::runCommand("ARM_MIGRATION_LEASE_SECONDS=5 ARM_DB_PORT=1 '" +
                                                 std::string(ARM_SERVER_PROGRAM) + "' --migrate");
    EXPECT_EQ(code, 2) << "refused as a setting, not as a database out of reach";
    EXPECT_NE(output.find("migration_lease_seconds = 5: at least 6"), std::string::npos) << output;
}

// A second process whose settings repeat the first one's admin port is refused naming the
// setting and the cause, and so is an address that is not the machine's.
TEST(Settings, APortThatCannotBeHadIsNamedByItsSetting) {
    test::TestDatabase database;
    const std::string path =
        std::string(ARM_BINARY_DIR) + "/ports-test-" + std::to_string(::getpid()) + ".conf";
    const unsigned taken = test::freePort();
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(taken));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    const std::string ports = "data_port = " + std::to_string(test::freePort()) +
                              "\ndoc_port = " + std::to_string(test::freePort()) + "\n";
    const struct {
        std::string lines, said;
    } cases[] = {
        {"admin_port = " + std::to_string(taken) + "\n",
         "admin_port " + std::to_string(taken) + " (on 127.0.0.1): address already in use"},
        {"data_host = 192.0.2.1\n", "(on 192.0.2.1): cannot assign requested address"},
    };
    for (const auto& c : cases) {
        std::ofstream(path) << test::databaseSettings(database.config()) << ports << c.lines;
        const auto [code, output] = test::runServerCommand(path, "");
        EXPECT_NE(code, 0) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }
    ::close(holder);
    std::remove(path.c_str());
}

// Everything under the document root is public: an appeals folder there is refused, at start and
// by --check, however its name is spelled; beside it, it is not.
TEST(Settings, AnAppealsFolderUnderTheDocumentRootIsRefused) {
    const std::string root = ::testing::TempDir() + "arm-public-root";
    const struct {
        std::string appeals;
        bool refused;
    } cases[] = {
        {root + "/appeals", true},
        {root + "/", true},
        {root + "/../arm-public-root/x/appeals", true},
        {root + "-appeals", false},
        {::testing::TempDir() + "arm-appeals", false},
    };
    for (const auto& c : cases) {
        for (const char* task : {"", "--check"}) {
            const auto [code, output] = test::runCommand(
                "ARM_DOC_ROOT='" + root + "/' ARM_APPEALS_DIR='" + c.appeals + "' ARM_DB_PORT=1 '" +
                std::string(ARM_SERVER_PROGRAM) + "' " + task);
            EXPECT_EQ(output.find("lies inside doc_root") != std::string::npos, c.refused)
                << c.appeals << " " << task << ": " << output;
            if (c.refused) EXPECT_EQ(code, 2) << c.appeals << " " << task;
        }
    }
}

TEST(Settings, TheReleaseIsSaid) {
    const auto [code, output] =
        test::runCommand("'" + std::string(ARM_SERVER_PROGRAM) + "' --version");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::regex_match(output, std::regex("arm-server [0-9]+(\\.[0-9]+){2,3}\n")))
        << output;
}

TEST(Settings, UnsafeSettingsAreWarnedOf) {
    const std::string safe =
        "service_password = Zq-our-own-9\nlink_secret = 0123456789abcdef0123456789abcdef\n";
    struct Case {
        std::string lines;
        std::vector<std::string> warnings;  // a distinctive part of each, in order
    };
    const Case cases[] = {
        {safe, {}},
        {safe + "data_host = ::1\n", {}},
        {safe + "data_host = 127.0.0.2\n", {}},
        {"", {"service_password is the built-in default", "refused by another"}},
        {safe + "link_secret = 0123456789abcdef0123456789abcde\n", {"can be forged more easily"}},
        {safe + "data_host = 0.0.0.0\n", {"data_host = 0.0.0.0 is not a loopback address"}},
        {safe + "data_host = ::\n", {"data_host = :: is not a loopback address"}},
        {safe + "data_host = 10.0.0.5\n", {"clear text"}},
        {safe + "data_host = 10.0.0.5\ndata_tls_cert = a.pem\ndata_tls_key = a.key\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const auto warnings = fromFile(c.lines).warnings();
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
    }

    // The server says them at start, whatever follows (here a database it cannot reach).
    const auto [code, output] = test::runCommand("ARM_DB_PORT=1 ARM_DATA_HOST=0.0.0.0 '" +
                                                 std::string(ARM_SERVER_PROGRAM) + "'");
    EXPECT_EQ(code, 1);
    for (const auto& warning : fromFile("data_host = 0.0.0.0\n").warnings())
        EXPECT_NE(output.find("warning: " + warning), std::string::npos) << output;
}

// The package ships the defaults in FILE; the site's values and secrets live in FILE.d/*.conf,
// read after it in name order (only "*.conf"); a further --config (a second instance's own
// ports) comes after all of them. --print-config shows the merged result and never a secret.
TEST(Settings,
     SiteFilesFollowTheShippedFileInNameOrderAndSecretsAreNeverShownEachValueWithItsPlace) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ARM_BINARY_DIR) / ("settings-site-" + std::to_string(::getpid()));
    fs::create_directories(dir / "arm-server.conf.d");
    const auto write = [&](const fs::path& file, const std::string& lines) {
        std::ofstream(dir / file) << lines;
    };
    write("arm-server.conf", "db_name = shipped\ndata_port = 1\ndoc_port = 11\n");
    write("arm-server.conf.d/50-site.conf",
          "db_name = site\ndb_password = Db-pass-771\nlink_secret = "
          "Link-secret-0123456789abcdef-xyz\n");
    write("arm-server.conf.d/10-early.conf", "db_name = early\ndata_port = 2\n");
    write("arm-server.conf.d/60-later.conf", "data_port = 3\n");
    write("arm-server.conf.d/70-off.conf.disabled", "data_port = 99\n");
    write("second.conf", "data_port = 4\n");
    const std::string main = (dir / "arm-server.conf").string();

    server::Settings settings;
    settings.loadFile(main);
    EXPECT_EQ(settings.dbName, "site");
    EXPECT_EQ(settings.dataPort, 3u);
    EXPECT_EQ(settings.docPort, 11u);
    EXPECT_EQ(settings.linkSecret, "Link-secret-0123456789abcdef-xyz");
    settings.loadFile((dir / "second.conf").string());
    EXPECT_EQ(settings.dataPort, 4u);
    EXPECT_EQ(settings.dbName, "site");

    const auto [code, printed] =
        test::runCommand("env -u ARM_DB_PASSWORD -u ARM_LINK_SECRET '" +
                         std::string(ARM_SERVER_PROGRAM) + "' --config '" + main + "' --config '" +
                         (dir / "second.conf").string() + "' --print-config");
    EXPECT_EQ(code, 0) << printed;
    for (const char* line : {"\ndb_name = site\n", "\ndata_port = 4\n", "\ndoc_port = 11\n",
                             "\n#link_secret = ******** (set, not shown)\n",
                             "\n#db_password = ******** (set, not shown)\n", "\n#smtp_password =\n",
                             "\n#service_password =\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
    for (const char* secret : {"Db-pass-771", "Link-secret"})
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
    // Each value says where it came from; a built-in secret and an empty one say so.
    for (const std::string line :
         {"# (from " + (dir / "second.conf").string() + ":1)\ndata_port = 4\n",
          "# (from " + (dir / "arm-server.conf.d/50-site.conf").string() + ":1)\ndb_name = site\n",
          "# (from " + (dir / "arm-server.conf").string() + ":3)\ndoc_port = 11\n",
          std::string(
              "# (built-in: the same in every installation; set your own)\n#service_password =\n"),
          std::string(
              "# (built-in: the same in every installation; set your own)\n#smtp_password =\n")})
        EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
    const auto bare = test::runCommand("env -u ARM_DB_PASSWORD ARM_DOC_PORT=12 '" +
                                       std::string(ARM_SERVER_PROGRAM) + "' --config '" +
                                       (dir / "second.conf").string() + "' --print-config");
    EXPECT_NE(bare.second.find("# (from the environment (ARM_DOC_PORT))\ndoc_port = 12\n"),
              std::string::npos)
        << bare.second;
    EXPECT_NE(bare.second.find("# (empty)\n#db_password =\n"), std::string::npos) << bare.second;
    fs::remove_all(dir);
}

// db_tls_* reach the connection: with a CA named, a database without TLS is refused rather than
// spoken to in clear text.
TEST(Settings, DatabaseTlsIsRequiredOnceConfigured) {
    const db::Config plain = test::testInstance();
    EXPECT_NO_THROW(db::Connection{plain});
    server::Settings settings;
    settings.dbHost = plain.host;
    settings.dbPort = plain.port;
    settings.dbUser = plain.user;
    settings.dbPassword = plain.password;
    settings.dbName = "";
    settings.dbTlsCa = "/etc/ssl/certs/ca-certificates.crt";
    try {
        db::Connection connection(settings.database());
        ADD_FAILURE() << "connected without TLS";
    } catch (const db::Error& e) {
        EXPECT_TRUE(std::regex_search(e.what(), std::regex("SSL|TLS"))) << e.what();
    }
}

}  // namespace
}  // namespace arm
