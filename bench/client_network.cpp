// What the workstation's link costs: TCP connections per 100 requests of a session, plain and
// over TLS (each a handshake); the window's longest pause while one request hangs 6 s; the
// client's peak memory for the largest list of the demo and for hostile replies.
// Needs the test database (bench/run-client-network-bench starts it).

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "data/ClientSettings.h"
#include "data/Dataset.h"
#include "data/RemoteConnection.h"
#include "data/TDataForm.h"
#include "fault_proxy.h"
#include "hostile_server.h"
#include "test_server.h"

using namespace arm;
using namespace arm::client;

namespace {

void open(const char* dataset, const nlohmann::json& params = nlohmann::json::object()) {
    try {
        DataForm->connection().post("open", {{"dataset", dataset}, {"params", params}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", dataset, e.what());
    }
}

// Connections a session of 100 opens takes through a counting proxy.
int connectionsPer100(test::TestServer& server, ClientSettings settings) {
    test::FaultProxy proxy(server.dataPort(), settings.useTls);
    settings.internetPort = proxy.port();
    TDataForm data(settings);
    TDataForm* before = DataForm;
    DataForm = &data;
    for (int i = 0; i < 100; ++i) open("Qarea");
    DataForm = before;
    return proxy.connections();
}

// The bytes a hostile server sent before the client cut its reply, and the client's peak memory.
std::pair<long long, long long> hostileReply(ClientSettings settings, test::Framing framing,
                                             int pauseMs) {
    std::atomic<long long> sent = 0;
    long long peak = 0;
    {
        test::HostileServer hostile("127.0.0.1", [&](int client, const std::string&) {
            test::sendEndlessReply(client, "", pauseMs, sent, framing);
        });
        settings.internetPort = hostile.port();
        TDataForm toHostile(settings);
        TDataForm* before = DataForm;
        DataForm = &toHostile;
        peak = test::peakKiBDuring([] { open("Qarea"); });
        DataForm = before;
    }
    return {sent.load(), peak};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string certs = dir.path().toStdString();
    const std::string make = "cd '" + certs +
                             "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
                             "-out cert.pem -days 1 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 2>/dev/null";
    if (std::system(make.c_str()) != 0) return 1;
    test::TestServer plain;
    test::TestServer tls([&](server::Settings& s) {
        s.dataTlsCert = certs + "/cert.pem";
        s.dataTlsKey = certs + "/key.pem";
    });
    ClientSettings settings;
    settings.internetHost = "127.0.0.1";
    settings.requestSeconds = 20;
    ClientSettings overTls = settings;
    overTls.useTls = true;
    overTls.caFile = dir.path() + "/cert.pem";
    std::printf("connections per 100 requests: plain %d, TLS %d (a TLS handshake each)\n",
                connectionsPer100(plain, settings), connectionsPer100(tls, overTls));
    std::fflush(stdout);

    // The window's longest pause while one request hangs 6 s.
    test::FaultProxy hanging(plain.dataPort());
    QElapsedTimer sinceHang;
    hanging.setRule([&](const std::string&) {
        if (!sinceHang.isValid()) sinceHang.start();
        return sinceHang.elapsed() < 6000 ? test::FaultProxy::Fault::Hold
                                          : test::FaultProxy::Fault::None;
    });
    settings.internetPort = hanging.port();
    TDataForm data(settings);
    DataForm = &data;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    probe.start(10);
    open("Qarea");
    probe.stop();
    std::printf("a 6 s hang: the window's longest pause %lld ms (the request took %lld ms)\n",
                static_cast<long long>(longest), static_cast<long long>(clock.elapsed()));

    // The largest list of the demo: the regional rating of an olympiad.
    settings.internetPort = plain.dataPort();
    TDataForm direct(settings);
    DataForm = &direct;
    direct.authorization("ivanov@demo.arm", "Ivanov2026");
    const long long rating = test::peakKiBDuring([] {
        open("reitingView", {{"eduID", 30}, {"levelolimpID", 3}});
    });
    std::printf("the rating, the largest demo list: peak %lld KiB above the start\n", rating);

    // Hostile replies, each the worst of three: a declared length of 1 GiB, and endless chunked
    // ones at about 500 Mbit/s (beyond any school's link) and as fast as loopback takes them.
    const auto report = [&](const char* what, test::Framing framing, int pauseMs) {
        long long worstSent = 0, worstPeak = 0;
        for (int round = 0; round < 3; ++round) {
            const auto [sent, peak] = hostileReply(settings, framing, pauseMs);
            worstSent = std::max(worstSent, sent);
            worstPeak = std::max(worstPeak, peak);
        }
        std::printf("%s: cut after %lld MB sent at most, peak %lld KiB above the start\n", what,
                    worstSent / 1000000, worstPeak);
    };
    report("a declared 1 GiB reply", test::Framing::DeclaredLength, 0);
    report("an endless reply at 500 Mbit/s", test::Framing::Chunked, 1);
    report("an endless reply on unthrottled loopback", test::Framing::Chunked, 0);
    return 0;
}
