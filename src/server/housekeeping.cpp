#include "housekeeping.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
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

std::int64_t Housekeeping::databaseTime() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           clockOffset_.load(std::memory_order_relaxed);
}

void Housekeeping::measureClock() {
    using namespace std::chrono;
    auto connection = pool_.borrow();
    const auto sent = system_clock::now();
    const auto rows = connection->run("SELECT UNIX_TIMESTAMP(NOW(6))").rows;
    const auto back = system_clock::now();
    const db::Value& value = rows.at(0).at(0);
    double database = 0;
    if (const auto* d = std::get_if<double>(&value))
        database = *d;
    else if (const auto* n = std::get_if<std::int64_t>(&value))
        database = static_cast<double>(*n);
    else if (const auto* t = std::get_if<std::string>(&value))
        database = std::stod(*t);
    else
        return;  // no reading: the last one stays
    const double here = duration<double>((sent + (back - sent) / 2).time_since_epoch()).count();
    const auto offset = static_cast<std::int64_t>(std::llround(database - here));
    clockOffset_ = offset;
    if (std::llabs(offset) > kClockTolerance)
        logOccasionally("clock", "the clock of this machine is " + std::to_string(-offset) +
                                     " s off the database's: signed links are judged by the "
                                     "database's clock; set the time of the machines (NTP)");
}

void Housekeeping::runOnce() {
    measureClock();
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
