#include "housekeeping.h"

#include <chrono>
#include <string>

#include "log.h"

namespace arm::server {

Housekeeping::Housekeeping(db::Pool& pool, unsigned sessionIdleSeconds, unsigned limitWindowSeconds)
    : pool_(pool),
      sessionIdleSeconds_(sessionIdleSeconds),
      limitWindowSeconds_(limitWindowSeconds),
      thread_([this] {
          do {
              try {
                  runOnce();
              } catch (const std::exception& e) {
                  logOccasionally("housekeeping", std::string("housekeeping: ") + e.what());
              }
              std::unique_lock lock(mutex_);
              wake_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_; });
          } while (!stopping());
      }) {}

Housekeeping::~Housekeeping() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool Housekeeping::stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
}

void Housekeeping::deleteInBatches(const char* sql, std::int64_t seconds) {
    // Each batch is a statement of its own that walks the index from its oldest end, so that it
    // locks only the rows it deletes, with a breath between batches for the requests.
    const std::string statement = std::string(sql) + " LIMIT " + std::to_string(kBatch);
    while (!stopping()) {
        const auto affected = pool_.borrow()->run(statement, {seconds}).rowsAffected;
        if (static_cast<std::int64_t>(affected) < kBatch) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Housekeeping::runOnce() {
    deleteInBatches(
        "DELETE FROM gor_sessions WHERE lastSeen < NOW() - INTERVAL ? SECOND ORDER BY lastSeen",
        sessionIdleSeconds_);
    // The limits count failures within their window only: older ones are of no use. The oldest
    // come first by id.
    deleteInBatches(
        "DELETE FROM gor_loginfailures WHERE created < NOW() - INTERVAL ? SECOND ORDER BY id",
        limitWindowSeconds_);
    const auto rows = pool_.borrow()->run(
        "SELECT count(*) FROM gor_sessions WHERE lastSeen >= NOW() - INTERVAL ? SECOND",
        {std::int64_t{sessionIdleSeconds_}});
    liveSessions_ = std::get<std::int64_t>(rows.rows.at(0).at(0));
}

}  // namespace arm::server
