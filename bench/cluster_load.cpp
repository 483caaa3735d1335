// Load tool: "open" of a small dataset and applicationSave of the demo pupils, each as requests
// per second, spread round-robin over one or more arm-server processes (a single database, or
// the nodes of a cluster); then saves of each pupil from two clients at once, one per server,
// counted by answer (200, 503 for a conflict that outlasted the retries, 500).
//
//   arm-bench-cluster HOST DB_PORT DB_NAME SECONDS DATA_PORT [DATA_PORT...]
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database.h"
#include "sessions.h"

namespace {

struct Rate {
    double perSecond;
    long failed;
    std::map<int, long> statuses;  // by answer, 0: none came
};

// `clients` threads, thread i on port i % ports, each sending its request for `seconds`.
Rate measure(
    const std::string& host, const std::vector<int>& ports, int clients, int seconds,
    const std::function<std::pair<std::string, std::string>(int client, long round)>& request,
    const std::vector<std::string>& tokens) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::map<int, long> statuses;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            httplib::Client client(host, ports[i % ports.size()]);
            client.set_basic_auth("vazuv", "Pelmazu604!81");
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers headers = {
                {"X-Session", tokens.empty() ? "" : tokens[i % tokens.size()]}};
            std::map<int, long> own;
            for (long round = 0; !stop; ++round) {
                const auto [path, body] = request(i, round);
                const auto reply = client.Post(path, headers, body, "application/json");
                if (reply && reply->status == 200)
                    ++done;
                else
                    ++failed;
                ++own[reply ? reply->status : 0];
            }
            std::lock_guard lock(mutex);
            for (const auto& [status, count] : own) statuses[status] += count;
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    return {static_cast<double>(done) / seconds, failed.load(), statuses};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: arm-bench-cluster HOST DB_PORT DB_NAME SECONDS DATA_PORT...\n");
        return 2;
    }
    const std::string host = argv[1];
    arm::db::Config config{host, static_cast<unsigned>(std::stoul(argv[2])), "arm", "arm-demo",
                           argv[3]};
    const int seconds = std::stoi(argv[4]);
    std::vector<int> ports;
    for (int i = 5; i < argc; ++i) ports.push_back(std::stoi(argv[i]));

    // A session for each demo pupil, made in the database.
    const std::vector<int> pupils = {1001, 1002, 1003, 1004, 1005, 1204, 1205};
    std::vector<std::string> tokens;
    {
        arm::db::Connection connection(config);
        for (int pupil : pupils) {
            tokens.push_back(arm::server::randomHex(32));
            connection.run(
                "INSERT INTO gor_sessions (tokenHash, userID, created, lastSeen) VALUES (?, ?, "
                "NOW(), NOW())",
                {arm::server::sha256Hex(tokens.back()), std::int64_t{pupil}});
        }
    }
    const Rate open = measure(host, ports, 16, seconds,
                              [](int, long) {
                                  return std::pair<std::string, std::string>(
                                      "/datasnap/open", R"({"dataset":"Qarea","params":{}})");
                              },
                              {});
    const Rate save = measure(
        host, ports, static_cast<int>(pupils.size()), seconds,
        [&](int i, long round) {
            return std::pair<std::string, std::string>(
                "/datasnap/execute", R"({"dataset":"applicationSave","params":{"usersID":)" +
                                         std::to_string(pupils[i]) + R"(,"educationListIDs":")" +
                                         (round % 2 ? "30,31,35" : "35,30") + R"("}})");
        },
        tokens);
    // Two clients per pupil, 2k and 2k+1: on two servers, one on each.
    const Rate same = measure(
        host, ports, 2 * static_cast<int>(pupils.size()), seconds,
        [&](int i, long round) {
            return std::pair<std::string, std::string>(
                "/datasnap/execute", R"({"dataset":"applicationSave","params":{"usersID":)" +
                                         std::to_string(pupils[i / 2]) +
                                         R"(,"educationListIDs":")" +
                                         ((round + i) % 2 ? "30,31,35" : "31,34") + R"("}})");
        },
        [&] {
            std::vector<std::string> twice;
            for (const auto& token : tokens) twice.insert(twice.end(), {token, token});
            return twice;
        }());
    std::printf("open Qarea, 16 clients:          %8.0f requests/s (%ld failed)\n", open.perSecond,
                open.failed);
    std::printf("applicationSave, 7 pupils:        %8.0f saves/s    (%ld failed)\n", save.perSecond,
                save.failed);
    std::printf("applicationSave, 7 pupils x 2:    %8.0f saves/s    answers:", same.perSecond);
    for (const auto& [status, count] : same.statuses) std::printf(" %d: %ld", status, count);
    std::printf("\n");
    return 0;
}
