#pragma once
// What the Prometheus text endpoint (/metrics on the admin listener) reports. Every counter is
// an atomic: counting costs a request no lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace arm::server {

// A Prometheus histogram of durations in seconds.
class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds);  // upper bounds, ascending
    void observe(double seconds);
    // NAME_bucket (cumulative, le="+Inf" last), NAME_sum and NAME_count, with the given labels
    // (`a="b"`, or empty).
    void write(std::string& out, const std::string& name, const std::string& labels) const;

  private:
    const std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // per bound, and one past the last
    std::atomic<std::uint64_t> sumMicroseconds_{0};
};

// Requests by name (dataset, operation or route) and status. The names are added while the
// routes are mounted, before serving; counting then only reads the table. A name added to no
// route (one a client made up) counts as "other", so what a client sends cannot grow it.
class RequestCounts {
  public:
    RequestCounts();
    void add(const std::string& name);
    void count(const std::string& name, int status);
    void write(std::string& out) const;

  private:
    static constexpr std::array<int, 17> kStatuses = {200, 206, 400, 401, 403, 404, 405, 409, 413,
                                                      414, 416, 422, 429, 431, 500, 502, 503};
    using Row = std::array<std::atomic<std::uint64_t>, kStatuses.size() + 1>;  // + other statuses
    std::unordered_map<std::string, std::unique_ptr<Row>> rows_;
    Row* other_;
};

// Failures by cause, counted where they are told, for the whole process: the database (out of
// reach or failing), a conflict that outlasted its retries, the mail server, the disk.
enum class Failure { Database, Conflict, Mail, Disk };
void countFailure(Failure cause);
std::uint64_t failures(Failure cause);
// Seconds since the mail server last refused a message, -1 when it never did.
long secondsSinceMailFailure();

struct Metrics {
    RequestCounts requests;
    Histogram dataSeconds = latency(), documentSeconds = latency();
    std::atomic<std::int64_t> uploadsUnderWay{0};
    std::atomic<std::uint64_t> uploadsStored{0};
    std::atomic<std::uint64_t> uploadedBytes{0};  // of stored and refused uploads alike

    // 1 ms to 30 s: a small read, a login's bcrypt, a large upload.
    static Histogram latency();
};

// One sample line: NAME{LABELS} VALUE.
void writeSample(std::string& out, const std::string& name, const std::string& labels,
                 double value);
// The "# HELP" and "# TYPE" lines of a metric.
void writeHeader(std::string& out, const std::string& name, const std::string& type,
                 const std::string& help);

}  // namespace arm::server
