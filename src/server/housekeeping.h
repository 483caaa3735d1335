#pragma once
// The server's upkeep of its own tables, on a thread of its own: at its start and then once a
// minute, expired sessions and failed logins older than the limits' window are deleted in small
// batches (each a short statement on an index, so that no login or request waits behind one long
// delete), the count of live sessions is taken for the metrics, and the database's clock is read:
// the time every process of a region judges its signed links by.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "database.h"

namespace arm::server {

class Housekeeping {
  public:
    Housekeeping(db::Pool& pool, unsigned sessionIdleSeconds, unsigned limitWindowSeconds);
    ~Housekeeping();
    Housekeeping(const Housekeeping&) = delete;
    Housekeeping& operator=(const Housekeeping&) = delete;

    // One round now, on the caller's thread.
    void runOnce();
    // The sessions alive, of every process on the database, as of the last round; -1 before.
    std::int64_t liveSessions() const { return liveSessions_.load(); }

    // Now by the database's clock (this machine's, corrected by the last reading), in seconds.
    std::int64_t databaseTime() const;
    // The database's clock minus this machine's, in seconds, as of the last round.
    std::int64_t clockOffset() const { return clockOffset_.load(); }

    static constexpr std::int64_t kBatch = 1000;
    static constexpr std::int64_t kClockTolerance = 5;  // seconds, before it is warned of

  private:
    // Deletes the rows of a DELETE (ordered on an index) kBatch at a time.
    void deleteInBatches(const char* sql, std::int64_t seconds);
    bool stopping();
    void measureClock();

    db::Pool& pool_;
    const unsigned sessionIdleSeconds_;
    const unsigned limitWindowSeconds_;
    std::atomic<std::int64_t> liveSessions_{-1};
    std::atomic<std::int64_t> clockOffset_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace arm::server
