// arm-server --backup, --restore and --check, run as the admin runs them: a region backed up,
// lost whole (database and folders) and restored into a fresh database and fresh folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_database.h"
#include "server_process.h"
#include "test_database.h"

namespace arm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the server program's backup, restore and check commands as separate processes and judges
// them by exit status, printed output, files and tables. The fixture builds a region whose folders
// match its database. The tests then back it up and lose it, damage the backup, or watch how the
// dump tool is started. The settings file given to a command decides which database and folders it
// touches, so a restore is steered by writing another one. The backup must be finished before the
// region is destroyed, and a restore needs an empty database.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the permission bits and drops the file type, so a regular file of mode 0100600 gives 0600.
// If stat fails, the zeroed struct gives 0, which matches none of the expected modes.
unsigned modeOf(const fs::path& path) {
    struct stat s {};
    ::stat(path.c_str(), &s);
    return s.st_mode & 0777;
}

// A region's folders, and the settings lines naming them.
struct RegionFolders {
    explicit RegionFolders(const fs::path& base)
        : docRoot(base / "docroot"), appeals(base / "appeals") {
        fs::create_directories(docRoot);
        fs::create_directories(appeals);
    }
    std::string settings() const {
        return "doc_root = " + docRoot.string() + "\nappeals_dir = " + appeals.string() + "\n";
    }
    fs::path docRoot, appeals;
};

// Removes what an earlier run may have left under the same name, then creates the folder and its
// parents.
fs::path emptyFolder(const fs::path& path) {
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Writes a settings file and gives its path.
fs::path settingsFile(const fs::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any command reads it. The folder must already exist.
    std::ofstream(path) << text;
    return path;
}

class Backup : public ::testing::Test {
  protected:
    Backup() {
        // A file for every work on record, as the experts' uploads leave them.
        for (const char* sql :
             {"SELECT CONCAT('untestedwork/', E.PrefixEncrypt, '_', W.educationallistID, '_', "
              "W.periodID, '_', W.user_id, '_1.PDF') FROM gor_untestedwork W JOIN "
              "gor_educationallist E ON E.id = W.educationallistID",
              "SELECT CONCAT('testedwork/', bodyFile) FROM gor_testedwork"}) {
            // Each row is a path under the document root. Prefix MAT, list 30, period 7 and user
            // 1204, for example, give untestedwork/MAT_30_7_1204_1.PDF.
            for (const auto& row : database.run(sql).rows) {
                const fs::path file = region.docRoot / std::get<std::string>(row[0]);
                fs::create_directories(file.parent_path());
                // The content carries the file's own name, so a test can tell from a served body
                // which file it got.
                std::ofstream(file, std::ios::binary) << "%PDF-1.4 " << file.filename().string();
            }
        }
    }
    ~Backup() override { fs::remove_all(base); }

    std::pair<int, std::string> command(const fs::path& settingsPath,
                                        const std::string& arguments) {
        return test::runServerCommand(settingsPath.string(), arguments);
    }

    test::TestDatabase database;
    const fs::path base =
        emptyFolder(fs::path(ARM_BINARY_DIR) / ("backup-" + database.config().database));
    RegionFolders region{base / "before"};
    const std::string regionSettings = test::databaseSettings(database.config()) +
                                       region.settings() +
                                       "link_secret = a-region-secret-of-more-than-32-bytes\n"
                                       "link_ttl_seconds = 3600\n";
    const fs::path settings = settingsFile(base / "before/arm-server.conf", regionSettings);
    const fs::path backup = base / "backup";
};

TEST_F(Backup, RestoredRegionServesItsPupilsTheirFilesAndOldLinks) {
    const std::string checked = "testedwork/MAX_35_7_1204_checked.PDF";
    const std::string appeal(70000, '\xA5');
    std::string link;
    {
        test::ServerProcess server(database.config(), "backup-before", regionSettings);
        const auto login =
            server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}});
        ASSERT_TRUE(login && login->status == 200);
        const std::string token = json::parse(login->body)["token"];
        httplib::Client documents("127.0.0.1", server.docPort());
        const auto uploaded = documents.Post(
            "/hostAppeal.php", {{"X-Session", token}},
            httplib::MultipartFormDataItems{{"attach", appeal, "Апелляция.pdf", "application/pdf"},
                                            {"newNameFile", "1204_7_35.pdf", "", "text/plain"}});
        ASSERT_TRUE(uploaded && uploaded->status == 200);
        const auto signedLink = server.post("workLink", {{"path", checked}}, token);
        ASSERT_TRUE(signedLink && signedLink->status == 200);
        link = "/" + json::parse(signedLink->body)["url"].get<std::string>();
    }
    auto [status, output] = command(settings, "--check");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "0 files without records, 0 records without files\n");

    std::tie(status, output) = command(settings, "--backup '" + backup.string() + "'");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(modeOf(backup), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(backup))
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    std::tie(status, output) =
        test::runCommand("cd '" + backup.string() + "' && sha256sum -c MANIFEST.sha256");
    EXPECT_EQ(status, 0) << output;
    for (const std::string& file :
         {std::string("database.sql"), std::string("settings/arm-server.conf"),
          std::string("appeals/1204_7_35.pdf"), "docroot/" + checked})
        EXPECT_NE(output.find(file + ": OK"), std::string::npos) << output;

    // Everything is lost: the database, the folders, the settings.
    database.run("DROP DATABASE `" + database.config().database + "`");
    fs::remove_all(base / "before");

    // The admin puts the settings back, pointing at a fresh database and fresh folders.
    test::ScratchDatabase fresh("restored");
    RegionFolders restored{base / "after"};
    const std::string restoredSettings = contentOf(backup / "settings/arm-server.conf") +
                                         "db_name = " + fresh.config().database + "\n" +
                                         restored.settings();
    const fs::path restoredFile = settingsFile(base / "restored.conf", restoredSettings);
    std::tie(status, output) = command(restoredFile, "--restore '" + backup.string() + "'");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(contentOf(restored.appeals / "1204_7_35.pdf"), appeal);
    std::tie(status, output) = command(restoredFile, "--check");
    EXPECT_EQ(status, 0) << output;
    {
        test::ServerProcess server(fresh.config(), "backup-after", restoredSettings);
        const auto login =
            server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}});
        ASSERT_TRUE(login);
        EXPECT_EQ(login->status, 200) << "the pupil logs in";
        httplib::Client documents("127.0.0.1", server.docPort());
        const auto work = documents.Get(link);
        ASSERT_TRUE(work);
        EXPECT_EQ(work->status, 200) << "a link signed before the backup opens";
        EXPECT_EQ(work->body, "%PDF-1.4 MAX_35_7_1204_checked.PDF");
    }

    // An appeal uploaded after the backup that survived in its folder, and a lost work.
    std::ofstream(restored.appeals / "1204_7_34.docx") << "later";
    fs::remove(restored.docRoot / checked);
    std::tie(status, output) = command(restoredFile, "--check");
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(output, "file without a record: " + (restored.appeals / "1204_7_34.docx").string() +
                          "\nrecord without a file: " + (restored.docRoot / checked).string() +
                          "\n1 files without records, 1 records without files\n");
}

// --check walks the files in the order of their paths and pairs them with the records read in
// that order: names beside a folder's ("a-b" sorts before "a/x", "a0" after), a record without
// its file at the end, a file recorded twice.
TEST_F(Backup, CheckPairsEveryFileWithItsRecordInTheOrderOfTheirNames) {
    database.run(
        "INSERT INTO gor_appeal (usersID, periodID, educationID, fileName) VALUES "
        "(1204, 7, 31, 'a-b.docx'), (1204, 6, 31, 'a-b.docx'), (1204, 7, 34, 'a/x.docx'), "
        "(1204, 7, 35, 'a0.docx'), (1204, 7, 49, 'b.docx')");
    fs::create_directories(region.appeals / "a");
    for (const char* file : {"a-b.docx", "a/x.docx", "a/y.docx", "a0.docx"})
        std::ofstream(region.appeals / file) << file;
    const auto [status, output] = command(settings, "--check");
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(output, "file without a record: " + (region.appeals / "a/y.docx").string() +
                          "\nrecord without a file: " + (region.appeals / "b.docx").string() +
                          "\n1 files without records, 1 records without files\n");
}

TEST_F(Backup, RestoreWritesNothingFromADamagedBackupOrIntoAFullDatabase) {
    auto [status, output] = command(settings, "--backup '" + backup.string() + "'");
    ASSERT_EQ(status, 0) << output;
    std::tie(status, output) = command(settings, "--backup '" + backup.string() + "'");
    EXPECT_NE(status, 0) << "a backup never writes over another";
    EXPECT_NE(output.find("is not an empty folder"), std::string::npos) << output;

    test::ScratchDatabase fresh("damaged");
    RegionFolders restored{base / "after"};
    const fs::path restoredFile = settingsFile(
        base / "restored.conf", test::databaseSettings(fresh.config()) + restored.settings());
    std::tie(status, output) = command(settings, "--restore '" + backup.string() + "'");
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("holds"), std::string::npos) << "a database in use: " << output;

    const fs::path work = backup / "docroot/untestedwork/MAT_30_7_1204_1.PDF";
    std::ofstream(work, std::ios::binary | std::ios::app) << "!";
    std::tie(status, output) = command(restoredFile, "--restore '" + backup.string() + "'");
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("the backup is damaged: docroot/untestedwork/MAT_30_7_1204_1.PDF"),
              std::string::npos)
        << output;
    EXPECT_TRUE(fresh.tables().empty());
    EXPECT_TRUE(fs::is_empty(restored.docRoot));
}

// A restore run by a user who cannot read the backup, or cannot write into the folders, says so
// before it loads anything: the database stays empty and can take the next try. The backup
// says where its settings files were.
TEST_F(Backup, ARestoreThatCannotFinishStopsBeforeLoadingAnything) {
    auto [status, output] = command(settings, "--backup '" + backup.string() + "'");
    ASSERT_EQ(status, 0) << output;
    const std::string places = contentOf(backup / "settings/places.txt");
    EXPECT_EQ(places, "settings/arm-server.conf\t" + settings.string() + "\t0644\n");

    test::ScratchDatabase fresh("unwritable");
    RegionFolders restored{base / "after"};
    const fs::path restoredFile = settingsFile(
        base / "restored.conf", test::databaseSettings(fresh.config()) + restored.settings());
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups '" +
                                 std::string(ARM_SERVER_PROGRAM) + "' --config '" +
                                 restoredFile.string() + "' --restore '" + backup.string() + "'";
    std::tie(status, output) = test::runCommand(asNobody);  // the backup is root's, 0700
    EXPECT_NE(status, 0);
    EXPECT_NE(
        output.find("cannot read " + (backup / "MANIFEST.sha256").string() + ": Permission denied"),
        std::string::npos)
        << output;
    test::runCommand("chmod -R a+rX '" + backup.string() + "'");
    std::tie(status, output) = test::runCommand(asNobody);  // the folders are root's, 0755
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find(restored.docRoot.string() + "/testedwork: Permission denied (run the "
                                                      "restore as the user the service runs as"),
              std::string::npos)
        << output;
    EXPECT_TRUE(fresh.tables().empty()) << "nothing loaded";
    std::tie(status, output) = command(restoredFile, "--restore '" + backup.string() + "'");
    EXPECT_EQ(status, 0) << "the next try, by a user who may: " << output;
}

// What a hostile hand plants does nothing: a link among the stored files is refused by --backup
// (never copied, whatever it points at), and a client command put into a dump whose manifest was
// made anew is refused by --restore's sandboxed client, before it runs.
TEST_F(Backup, PlantedLinksAndDumpCommandsAreRefused) {
    const fs::path secret = base / "secret.txt";
    std::ofstream(secret) << "not for the backup";
    fs::create_symlink(secret, region.docRoot / "testedwork" / "link.PDF");
    auto [status, output] = command(settings, "--backup '" + backup.string() + "'");
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("link.PDF is a symbolic link"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(backup / "docroot/testedwork/link.PDF"));
    fs::remove(region.docRoot / "testedwork" / "link.PDF");

    fs::remove_all(backup);
    std::tie(status, output) = command(settings, "--backup '" + backup.string() + "'");
    ASSERT_EQ(status, 0) << output;
    const fs::path ran = base / "ran";
    std::ofstream(backup / "database.sql", std::ios::app) << "\\! touch " << ran.string() << "\n";
    std::tie(status, output) =
        test::runCommand("cd '" + backup.string() +
                         "' && chmod u+w MANIFEST.sha256 && "
                         "sha256sum $(cut -c67- MANIFEST.sha256) > MANIFEST.sha256");
    ASSERT_EQ(status, 0) << output;
    test::ScratchDatabase fresh("planted");
    RegionFolders restored{base / "after"};
    const fs::path restoredFile = settingsFile(
        base / "restored.conf", test::databaseSettings(fresh.config()) + restored.settings());
    std::tie(status, output) = command(restoredFile, "--restore '" + backup.string() + "'");
    EXPECT_NE(status, 0) << output;
    EXPECT_FALSE(fs::exists(ran)) << "the dump's shell command ran";
}

// The dump's command line, which anyone on the machine can read, carries no password: the
// database account reaches mariadb-dump in an option file only its user reads, removed after.
TEST_F(Backup, TheDumpGetsThePasswordInAPrivateFileNeverOnItsCommandLine) {
    const fs::path shim = emptyFolder(base / "shim"), seen = base / "seen";
    auto [status, real] = test::runCommand("command -v mariadb-dump");
    ASSERT_EQ(status, 0) << real;
    real.erase(real.find_last_not_of('\n') + 1);
    // A mariadb-dump first on the PATH notes its arguments and its option file, then runs the real
    // one.
    std::ofstream(shim / "mariadb-dump")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" << seen.string() << "'\n"
        << "options=\"${1#--defaults-extra-file=}\"\n"
        << "stat -c '%a %n' \"$options\" \"$(dirname \"$options\")\" >>'" << seen.string() << "'\n"
        << "grep -c '^password=\"" << database.config().password << "\"$' \"$options\" >>'"
        << seen.string() << "'\n"
        << "exec '" << real << "' \"$@\"\n";
    fs::permissions(shim / "mariadb-dump", fs::perms::owner_all);
    std::string output;
    std::tie(status, output) = test::runCommand(
        "PATH='" + shim.string() + "':\"$PATH\" '" + ARM_SERVER_PROGRAM + "' --config '" +
        settings.string() + "' --backup '" + backup.string() + "'");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(contentOf(seen).find(database.config().password), std::string::npos)
        << contentOf(seen);
    std::istringstream lines(contentOf(seen));
    std::string line, options, noted;
    std::getline(lines, options);
    ASSERT_EQ(options.rfind("--defaults-extra-file=", 0), 0u) << "the option file comes first";
    options.erase(0, options.find('=') + 1);
    while (std::getline(lines, line)) noted += line + "\n";
    EXPECT_NE(noted.find("600 " + options + "\n700 " + fs::path(options).parent_path().string() +
                         "\n1\n"),
              std::string::npos)
        << "the password in a file of mode 0600 in a folder of mode 0700:\n"
        << noted;
    EXPECT_FALSE(fs::exists(fs::path(options).parent_path())) << "removed after the dump";
}

}  // namespace
}  // namespace arm
