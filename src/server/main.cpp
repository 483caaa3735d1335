// arm-server: the data service and the document web server of the participant workstation.
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "admin.h"
#include "backup.h"
#include "data_service.h"
#include "document_server.h"
#include "log.h"
#include "migrations.h"
#include "reference_import.h"
#include "services.h"
#include "stored_files.h"
#include "systemd_notify.h"

namespace {

enum class Task { Serve, InitDb, Migrate, PrintConfig, Backup, Restore, Check, ImportReference };

// The schema is checked, built or upgraded on a connection of its own. Building and upgrading
// go without the pool's statement time limit: a migration may rebuild a large table.
arm::db::Connection schemaConnection(const arm::server::Settings& settings, Task task) {
    arm::db::Config config = settings.database();
    config.connectTimeoutSeconds = 5;
    if (task != Task::Serve) config.timeoutSeconds = 24 * 60 * 60;
    return arm::db::Connection(config);
}

// A session made on one node of a Galera cluster is read on another only when reads wait for
// the cluster's latest commit; without that, fresh sessions (and logins, codes, started tests)
// are refused there now and then. Said at start, where the admin looks.
void warnOfClusterWithoutSyncWait(arm::db::Connection& connection,
                                  const arm::server::Settings& settings) {
    if (settings.dbSyncWait != 0) return;
    std::map<std::string, std::string> variables;
    for (const auto& row :
         connection.run("SHOW VARIABLES WHERE Variable_name IN ('wsrep_on', 'wsrep_sync_wait')")
             .rows)
        variables[std::get<std::string>(row.at(0))] = std::get<std::string>(row.at(1));
    if (variables["wsrep_on"] != "ON" || std::atoi(variables["wsrep_sync_wait"].c_str()) % 2 == 1)
        return;
    arm::server::logLine(
        "warning: the database is a node of a Galera cluster (wsrep_on = ON) and db_sync_wait = "
        "0: a session made on one node may be refused on another; set db_sync_wait = 1");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace arm::server;
    Settings settings;
    Task task = Task::Serve;
    std::string target;  // the folder or file the task works on
    const std::map<std::string, Task> tasksOnATarget = {
        {"--backup", Task::Backup},
        {"--restore", Task::Restore},
        {"--import-reference", Task::ImportReference}};
    try {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
                std::cout << Settings::help();
                return 0;
            }
            if (std::strcmp(argv[i], "--version") == 0) {
                std::cout << "arm-server " << ARM_VERSION << "\n";
                return 0;
            }
            if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
                settings.loadFile(argv[++i]);
            } else if (std::strcmp(argv[i], "--init-db") == 0) {
                task = Task::InitDb;
            } else if (std::strcmp(argv[i], "--migrate") == 0) {
                task = Task::Migrate;
            } else if (std::strcmp(argv[i], "--print-config") == 0) {
                task = Task::PrintConfig;
            } else if (std::strcmp(argv[i], "--check") == 0) {
                task = Task::Check;
            } else if (tasksOnATarget.count(argv[i]) != 0 && i + 1 < argc) {
                task = tasksOnATarget.at(argv[i]);
                target = argv[++i];
            } else {
                std::cerr << "unknown argument: " << argv[i] << "\n" << Settings::help();
                return 2;
            }
        }
        settings.loadEnvironment();
        if (task == Task::PrintConfig) {
            std::cout << settings.asFile();
            return 0;
        }
        if (task == Task::Serve || task == Task::Check) settings.check();
        if (task == Task::InitDb || task == Task::Migrate) settings.checkMigrations();
        if (task == Task::Serve)
            for (const auto& warning : settings.warnings()) logLine("warning: " + warning);
    } catch (const std::exception& e) {
        std::cerr << "arm-server: " << e.what() << "\n";
        return 2;
    }

    std::vector<Migration> migrations;  // this program's own, as it found them at its start
    try {
        if (task == Task::Backup) {
            backupRegion(settings, target, std::cout);
            return 0;
        }
        auto connection = schemaConnection(settings, task);
        if (task == Task::Restore) {
            restoreRegion(settings, connection, target, std::cout);
            return 0;
        }
        migrations = listMigrations(settings.migrationsDir);
        if (task == Task::InitDb) {
            initDatabase(connection, migrations, std::cout,
                         static_cast<int>(settings.migrationLeaseSeconds));
            return 0;
        }
        if (task == Task::Migrate) {
            migrateDatabase(connection, migrations, std::cout,
                            static_cast<int>(settings.migrationLeaseSeconds));
            return 0;
        }
        requireCurrentSchema(connection, migrations);
        if (task == Task::Check)
            return reportFileMismatches(connection, settings, std::cout) ? 0 : 1;
        if (task == Task::ImportReference)
            return importReferenceFile(connection, target, std::cout, std::cerr);
        warnOfClusterWithoutSyncWait(connection, settings);
    } catch (const std::exception& e) {
        logLine(std::string("arm-server: ") + e.what());
        return 1;
    }

    // While serving, SIGINT and SIGTERM are blocked in every thread (the pools start theirs
    // below and inherit it), and one thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        Services services(settings);
        services.migrations = migrations;
        Listener data(settings.dataTlsCert, settings.dataTlsKey, listenerLimits(settings));
        Listener documents(settings.docTlsCert, settings.docTlsKey,
                           documentListenerLimits(settings));
        Listener admin("", "", adminListenerLimits(settings));
        mountDataService(data, services);
        mountDocumentServer(documents, services);
        mountAdmin(admin, services);
        // SIGINT and SIGTERM are taken by a thread of their own, not by a handler: stopping the
        // listeners allocates, which a signal handler must not do. The requests under way are
        // finished first, for up to drain_seconds; the admin listener answers meanwhile.
        std::thread stopper([&, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            notifyServiceManager("STOPPING=1");
            data.stopAccepting();
            documents.stopAccepting();
            const auto now = std::chrono::steady_clock::now();
            const auto deadline = now + std::chrono::seconds(settings.drainSeconds);
            // A balancer may be sending a request on an idle connection right now: such
            // connections are closed only after a last moment, more than a balancer's second
            // of leaving a process out once its new connections are refused.
            const auto lastMoment = std::min(deadline, now + std::chrono::seconds(2));
            data.waitUntilIdle(lastMoment);
            documents.waitUntilIdle(lastMoment);
            data.closeIdle();
            documents.closeIdle();
            const bool drained = data.waitUntilIdle(deadline) & documents.waitUntilIdle(deadline);
            if (!drained)
                logLine("drain_seconds (" + std::to_string(settings.drainSeconds) +
                        ") passed: the requests still under way are cut");
            data.stop();
            documents.stop();
            admin.stop();
        });
        // However serving ends, the stopper is woken and done before the listeners go.
        const std::unique_ptr<std::thread, void (*)(std::thread*)> joinStopper(
            &stopper, [](std::thread* t) {
                pthread_kill(t->native_handle(), SIGTERM);
                t->join();
            });

        // A port that cannot be had is named by its setting, with the cause.
        const auto listen = [](Listener& listener, const char* setting, const std::string& host,
                               unsigned port) {
            std::string why;
            if (!listener.bind(host, port, &why))
                throw std::runtime_error(std::string(setting) + " " + std::to_string(port) +
                                         " (on " + host + "): " + why);
        };
        listen(data, "data_port", settings.dataHost, settings.dataPort);
        listen(documents, "doc_port", settings.docHost, settings.docPort);
        const std::string adminAt = settings.adminHost + ":" + std::to_string(settings.adminPort);
        if (settings.adminPort != 0)
            listen(admin, "admin_port", settings.adminHost, settings.adminPort);
        logLine(std::string("arm-server ") + ARM_VERSION + ": data service on " +
                settings.dataHost + ":" + std::to_string(settings.dataPort) + settings.contextPath +
                (settings.dataTlsCert.empty() ? "" : " (TLS)") + ", documents on " +
                settings.docHost + ":" + std::to_string(settings.docPort) +
                (settings.docTlsCert.empty() ? "" : " (TLS)") + ", database " + settings.dbHost +
                ":" + std::to_string(settings.dbPort) + "/" + settings.dbName +
                (settings.adminPort != 0 ? ", metrics on " + adminAt + "/metrics" : ""));
        notifyServiceManager("READY=1");
        std::thread documentThread([&] { documents.run(); });
        std::thread adminThread([&] { admin.run(); });
        data.run();
        documents.stop();
        admin.stop();
        documentThread.join();
        adminThread.join();
        services.bcrypt.stop();  // requests waiting for a hash end with their listeners
        logLine("stopped");
    } catch (const std::exception& e) {
        logLine(std::string("arm-server: ") + e.what());
        return 1;
    }
    return 0;
}
