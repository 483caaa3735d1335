#include "metrics.h"

#include <chrono>

#include <algorithm>
#include <cstdio>

namespace arm::server {

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string withLabel(const std::string& labels, const std::string& label) {
    return labels.empty() ? label : labels + "," + label;
}

}  // namespace

void writeSample(std::string& out, const std::string& name, const std::string& labels,
                 double value) {
    out += name;
    if (!labels.empty()) out += "{" + labels + "}";
    out += " " + number(value) + "\n";
}

void writeHeader(std::string& out, const std::string& name, const std::string& type,
                 const std::string& help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)),
      buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {}

void Histogram::observe(double seconds) {
    // The first bound not below the value, so a bound includes itself, as le requires: with the
    // latency() bounds 0.005 goes to slot 2, and 40 to slot 14, the one past the last bound.
    const auto bucket = std::lower_bound(bounds_.begin(), bounds_.end(), seconds) - bounds_.begin();
    buckets_[static_cast<std::size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
    sumMicroseconds_.fetch_add(static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e6),
                               std::memory_order_relaxed);
}

void Histogram::write(std::string& out, const std::string& name, const std::string& labels) const {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        // Slots hold separate counts and are summed here: 2, 0, 1 is written as 2, 2, 3. The final
        // total also serves as _count, so it equals the +Inf bucket even while observe runs.
        total += buckets_[i].load(std::memory_order_relaxed);
        const std::string le = i < bounds_.size() ? number(bounds_[i]) : "+Inf";
        writeSample(out, name + "_bucket", withLabel(labels, "le=\"" + le + "\""),
                    static_cast<double>(total));
    }
    writeSample(out, name + "_sum", labels,
                static_cast<double>(sumMicroseconds_.load(std::memory_order_relaxed)) / 1e6);
    writeSample(out, name + "_count", labels, static_cast<double>(total));
}

RequestCounts::RequestCounts() {
    add("other");
    // Stays valid as add grows the table, since each Row is its own heap object.
    other_ = rows_.at("other").get();
}

void RequestCounts::add(const std::string& name) {
    auto& row = rows_[name];
    if (!row) row = std::make_unique<Row>();
}

void RequestCounts::count(const std::string& name, int status) {
    const auto it = rows_.find(name);
    Row& row = it != rows_.end() ? *it->second : *other_;
    // An unlisted status such as 418 yields kStatuses.size(), the extra last slot.
    const auto slot = std::find(kStatuses.begin(), kStatuses.end(), status) - kStatuses.begin();
    row[static_cast<std::size_t>(slot)].fetch_add(1, std::memory_order_relaxed);
}

void RequestCounts::write(std::string& out) const {
    writeHeader(out, "arm_requests_total", "counter",
                "Requests answered, by dataset, operation or route and by status.");
    std::vector<std::string> names;
    for (const auto& [name, row] : rows_) names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const Row& row = *rows_.at(name);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto n = row[i].load(std::memory_order_relaxed);
            if (n == 0) continue;
            const std::string status =
                i < kStatuses.size() ? std::to_string(kStatuses[i]) : "other";
            writeSample(out, "arm_requests_total",
                        "name=\"" + name + "\",status=\"" + status + "\"", static_cast<double>(n));
        }
    }
}

Histogram Metrics::latency() {
    return Histogram({0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30});
}

namespace {
std::array<std::atomic<std::uint64_t>, 4> failureCounts{};
std::atomic<std::chrono::steady_clock::rep> mailFailedAt{0};  // 0: never
}  // namespace

void countFailure(Failure cause) {
    failureCounts[static_cast<std::size_t>(cause)].fetch_add(1, std::memory_order_relaxed);
    if (cause == Failure::Mail)
        mailFailedAt = std::chrono::steady_clock::now().time_since_epoch().count();
}

std::uint64_t failures(Failure cause) {
    return failureCounts[static_cast<std::size_t>(cause)].load(std::memory_order_relaxed);
}

long secondsSinceMailFailure() {
    const auto at = mailFailedAt.load();
    if (at == 0) return -1;
    const auto since =
        std::chrono::steady_clock::now() -
        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace arm::server
