// Load tool: requests per second of "open" of a small dataset with parallel clients, next to the
// same query run directly against MariaDB.
//
//   arm-bench-open HOST DATA_PORT DB_PORT DB_NAME [CLIENTS] [SECONDS] [PEER_PORT]
//
// PEER_PORT: a peer answering the same request (the PHP peer), measured the same way.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "database.h"

namespace {

template <typename Work>
double perSecond(int clients, int seconds, Work work) {
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            auto one = work();
            while (!stop) {
                if (one()) ++done;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    return static_cast<double>(done) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: arm-bench-open HOST DATA_PORT DB_PORT DB_NAME [CLIENTS] [SECONDS] "
                     "[PEER_PORT]\n");
        return 2;
    }
    const std::string host = argv[1];
    const int dataPort = std::stoi(argv[2]);
    arm::db::Config config{host, static_cast<unsigned>(std::stoul(argv[3])), "arm", "arm-demo",
                           argv[4]};
    const int clients = argc > 5 ? std::stoi(argv[5]) : 16;
    const int seconds = argc > 6 ? std::stoi(argv[6]) : 10;

    const int peerPort = argc > 7 ? std::stoi(argv[7]) : 0;
    const auto overHttp = [&](int port) {
      return perSecond(clients, seconds, [&] {
        auto client = std::make_shared<httplib::Client>(host, port);
        client->set_basic_auth("vazuv", "Pelmazu604!81");
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        return [client] {
            auto reply =
                client->Post("/datasnap/open", R"({"dataset":"Qarea"})", "application/json");
            return reply && reply->status == 200;
        };
      });
    };
    const double http = overHttp(dataPort);
    const double peer = peerPort > 0 ? overHttp(peerPort) : 0;
    const double direct = perSecond(clients, seconds, [&] {
        auto connection = std::make_shared<arm::db::Connection>(config);
        return [connection] {
            return connection->run("SELECT `id`,`name` FROM `gor_areas` ORDER BY `name`")
                       .rows.size() == 3;
        };
    });
    std::printf("clients %d, %d s each\n", clients, seconds);
    std::printf("open Qarea over HTTP:     %10.0f requests/s\n", http);
    if (peerPort > 0)
        std::printf("the peer, same request:   %10.0f requests/s (%.1fx)\n", peer, http / peer);
    std::printf(
        "same query on MariaDB:    %10.0f queries/s (prepared, one connection per client)\n",
        direct);
    std::printf("HTTP / direct:            %10.2f\n", http / direct);
    return 0;
}
