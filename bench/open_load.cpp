// Load tool: requests per second of "open" of a small dataset with parallel clients, next to the
// same query run directly against MariaDB.
//
//   arm-bench-open HOST DATA_PORT DB_PORT DB_NAME [CLIENTS] [SECONDS] [PEER_PORT] [SERVER_PID
//   DB_PID]
//
// The server, the peer and the direct query are measured in turn, in slices of two seconds, for
// SECONDS each in all: the machine's speed drifts from minute to minute, and each figure and its
// anchors see the same minutes.
// PEER_PORT: a peer answering the same request (the PHP peer), measured the same way (0: none).
// SERVER_PID, DB_PID: the server's and MariaDB's processes, whose CPU time per request is read
// from /proc over the server's slices; a last run under `perf stat` counts the server's system
// calls and context switches per request.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "database.h"
#include "load_measure.h"

namespace {

using arm::bench::cpuSeconds;
using arm::bench::ownCpuSeconds;
using arm::bench::perSecond;

// System calls and context switches of a process while `work` runs, counted by perf; empty
// when perf cannot count them here.
template <typename Work>
std::vector<double> perfCounts(int pid, Work work) {
    const std::string out = "/tmp/arm-bench-perf-" + std::to_string(getpid());
    const std::string pidText = std::to_string(pid);
    std::vector<std::string> args{"perf", "stat", "-x", ",",
                                  "-o",   out,    "-e", "raw_syscalls:sys_enter,context-switches",
                                  "-p",   pidText};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t perf = 0;
    if (posix_spawnp(&perf, "perf", nullptr, nullptr, argv.data(), environ) != 0) {
        work();
        return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // attached
    work();
    kill(perf, SIGINT);
    int status = 0;
    waitpid(perf, &status, 0);
    std::vector<double> counts;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && std::isdigit(static_cast<unsigned char>(line[0])))
            counts.push_back(std::stod(line.substr(0, line.find(','))));
    std::remove(out.c_str());
    return counts.size() == 2 ? counts : std::vector<double>{};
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
    const int serverPid = argc > 9 ? std::stoi(argv[8]) : 0;
    const int dbPid = argc > 9 ? std::stoi(argv[9]) : 0;
    const auto overHttp = [&](int port, int forSeconds) {
        return perSecond(clients, forSeconds, [&] {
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
    const auto directly = [&](int forSeconds) {
        return perSecond(clients, forSeconds, [&] {
            auto connection = std::make_shared<arm::db::Connection>(config);
            return [connection] {
                return connection->run("SELECT `id`,`name` FROM `gor_areas` ORDER BY `name`")
                           .rows.size() == 3;
            };
        });
    };
    const int slice = 2;
    const int slices = std::max(1, seconds / slice);
    double requests = 0, peerRequests = 0, queries = 0;
    double serverCpu = 0, dbCpu = 0, clientCpu = 0, directDbCpu = 0, directClientCpu = 0;
    for (int i = 0; i < slices; ++i) {
        const double serverBefore = serverPid > 0 ? cpuSeconds(serverPid) : 0;
        const double dbBefore = dbPid > 0 ? cpuSeconds(dbPid) : 0;
        const double clientBefore = ownCpuSeconds();
        requests += overHttp(dataPort, slice) * slice;
        clientCpu += ownCpuSeconds() - clientBefore;
        if (serverPid > 0) serverCpu += cpuSeconds(serverPid) - serverBefore;
        if (dbPid > 0) dbCpu += cpuSeconds(dbPid) - dbBefore;
        if (peerPort > 0) peerRequests += overHttp(peerPort, slice) * slice;
        const double directDbBefore = dbPid > 0 ? cpuSeconds(dbPid) : 0;
        const double directClientBefore = ownCpuSeconds();
        queries += directly(slice) * slice;
        directClientCpu += ownCpuSeconds() - directClientBefore;
        if (dbPid > 0) directDbCpu += cpuSeconds(dbPid) - directDbBefore;
    }
    const double measured = static_cast<double>(slices * slice);
    const double http = requests / measured;
    const double peer = peerRequests / measured;
    const double direct = queries / measured;
    const auto perRequest = [&](double cpu) { return cpu / requests * 1e6; };
    serverCpu = perRequest(serverCpu);
    dbCpu = perRequest(dbCpu);
    clientCpu = perRequest(clientCpu);
    // System calls are counted in a run of their own: the tracepoint slows each call a little.
    double countedRate = 0;
    const int countedSeconds = 3;
    const auto counts =
        serverPid > 0
            ? perfCounts(serverPid, [&] { countedRate = overHttp(dataPort, countedSeconds); })
            : std::vector<double>{};
    std::printf("clients %d, %d s each, in turns of %d s\n", clients, slices * slice, slice);
    std::printf("open Qarea over HTTP:     %10.0f requests/s\n", http);
    if (serverPid > 0)
        std::printf(
            "CPU per request:          %10.0f us server, %.0f us MariaDB, %.0f us load client\n",
            serverCpu, dbCpu, clientCpu);
    if (!counts.empty()) {
        const double counted = countedRate * countedSeconds;
        std::printf(
            "server, per request:      %10.1f system calls, %.1f context switches (perf, %d s)\n",
            counts[0] / counted, counts[1] / counted, countedSeconds);
    }
    if (peerPort > 0)
        std::printf("the peer, same request:   %10.0f requests/s (%.1fx)\n", peer, http / peer);
    std::printf(
        "same query on MariaDB:    %10.0f queries/s (prepared, one connection per client)\n",
        direct);
    if (dbPid > 0)
        std::printf("CPU per query:            %10.0f us MariaDB, %.0f us load client\n",
                    directDbCpu / queries * 1e6, directClientCpu / queries * 1e6);
    std::printf("HTTP / direct:            %10.2f\n", http / direct);
    return 0;
}
