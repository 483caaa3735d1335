#include "admin.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "http_common.h"
#include "log.h"
#include "stored_files.h"

namespace arm::server {

namespace {

void gauge(std::string& out, const std::string& name, const std::string& help, double value) {
    writeHeader(out, name, "gauge", help);
    writeSample(out, name, "", value);
}

// The value is the running total so far, not an increment: nothing is added up here. As a double
// it is exact up to 2^53.
void counter(std::string& out, const std::string& name, const std::string& help, double value) {
    writeHeader(out, name, "counter", help);
    writeSample(out, name, "", value);
}

// The process's resident memory and open files, by their usual names.
void processFigures(std::string& out) {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    gauge(out, "process_resident_memory_bytes", "Resident memory of the process.",
          static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)));
    std::error_code error;
    std::size_t open = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++open;
    gauge(out, "process_open_fds", "Open file descriptors of the process.",
          static_cast<double>(open));
}

}  // namespace

std::string metricsText(Services& services) {
    Metrics& m = services.metrics;
    std::string out;
    m.requests.write(out);
    writeHeader(out, "arm_request_duration_seconds", "histogram",
                "Time from a request's head to its reply, by listener.");
    m.dataSeconds.write(out, "arm_request_duration_seconds", "listener=\"data\"");
    m.documentSeconds.write(out, "arm_request_duration_seconds", "listener=\"documents\"");

    writeHeader(out, "arm_bcrypt_wait_seconds", "histogram",
                "Time a password check waited for a bcrypt thread.");
    services.bcrypt.waits().write(out, "arm_bcrypt_wait_seconds", "");
    gauge(out, "arm_bcrypt_queued", "Password checks waiting for a bcrypt thread.",
          static_cast<double>(services.bcrypt.queued()));

    const auto pool = services.pool.use();
    gauge(out, "arm_db_pool_size", "Connections the database pool may open.",
          static_cast<double>(pool.size));
    gauge(out, "arm_db_pool_open", "Database connections open.", static_cast<double>(pool.open));
    gauge(out, "arm_db_pool_lent", "Database connections lent to requests.",
          static_cast<double>(pool.lent));
    gauge(out, "arm_db_pool_waiting", "Requests waiting for a database connection.",
          static_cast<double>(pool.waiting));

    gauge(out, "arm_uploads_under_way", "Appeal uploads being received.",
          static_cast<double>(m.uploadsUnderWay.load()));
    counter(out, "arm_uploads_stored_total", "Appeal uploads stored.",
            static_cast<double>(m.uploadsStored.load()));
    counter(out, "arm_upload_bytes_total", "Bytes of appeal uploads received.",
            static_cast<double>(m.uploadedBytes.load()));

    // Sessions live in the database: the figure is the region's, the same from every process,
    // as the housekeeping counted it within the last minute (a count at every scrape costs
    // milliseconds on a region's table).
    if (const std::int64_t live = services.housekeeping.liveSessions(); live >= 0)
        gauge(out, "arm_sessions_live", "Sessions alive (of all processes on the database).",
              static_cast<double>(live));
    try {
        auto connection = services.pool.borrow();
        const auto sent = std::chrono::steady_clock::now();
        connection->run("SELECT 1");
        gauge(out, "arm_database_up", "The database answered this scrape.", 1);
        gauge(out, "arm_database_round_trip_seconds",
              "Time of a statement's round trip, this scrape.",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
    } catch (const std::exception& e) {
        logOccasionally("metrics database",
                        std::string("metrics: the database did not answer: ") + e.what());
        gauge(out, "arm_database_up", "The database answered this scrape.", 0);
    }

    writeHeader(out, "arm_failures_total", "counter",
                "Requests failed by cause: the database, a conflict that outlasted its retries, "
                "the mail server, the disk.");
    for (const auto& [cause, name] : {std::pair{Failure::Database, "database"},
                                      {Failure::Conflict, "conflict"},
                                      {Failure::Mail, "mail"},
                                      {Failure::Disk, "disk"}})
        writeSample(out, "arm_failures_total", std::string("cause=\"") + name + "\"",
                    static_cast<double>(failures(cause)));
    writeHeader(out, "arm_free_bytes", "gauge",
                "Free space of the folders the server writes and serves.");
    for (const auto& [folder, path] : {std::pair{"appeals", &services.settings.appealsDir},
                                       {"docroot", &services.settings.docRoot}})
        if (const std::int64_t free = freeBytes(*path); free >= 0)
            writeSample(out, "arm_free_bytes", std::string("folder=\"") + folder + "\"",
                        static_cast<double>(free));
    writeHeader(out, "arm_build_info", "gauge", "The program's release.");
    writeSample(out, "arm_build_info", "version=\"" ARM_VERSION "\"", 1);
    processFigures(out);
    return out;
}

void mountAdmin(Listener& server, Services& services) {
    server.route("GET", "/metrics", [&services](const Request&, Response& res, Note&) {
        res.status = 200;
        res.setContent(metricsText(services), "text/plain; version=0.0.4; charset=utf-8");
    });
}

}  // namespace arm::server
