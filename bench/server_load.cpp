// Load tool for the data service: a test morning as an open loop (answers arriving at a fixed
// rate, a new connection each, as the workstation sends them), its closed-loop saturation, a
// login storm during it, and hostile clients. Prints one line per figure.
//
//   arm-bench-load HOST DATA_PORT DB_PORT DB_NAME SERVER_PID
//   morning|saturation|storm|region|start|hostile
//                  [PUPILS DOC_PORT]   (the start's pupils and the document server's port)
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/password.h"
#include "cores.h"
#include "database.h"
#include "sessions.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string host;
int dataPort = 0;
constexpr int kFirstPupil = 1000000;  // clear of a region's pupils (bench/make-region-db)
const char* kPassword = "Bench2026";

std::string tokenOf(int user) {
    return arm::server::sha256Hex("t" + std::to_string(user));
}

double percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// Pupils with sessions and a started test 901, written straight into the database.
void makePupils(const arm::db::Config& config, int pupils) {
    arm::db::Connection db(config);
    const std::string last = std::to_string(kFirstPupil + pupils - 1);
    const std::string seq = "seq_" + std::to_string(kFirstPupil) + "_to_" + last;
    for (const char* table : {"gor_resulttest", "gor_resulttestfreeanswer", "gor_testattempts"})
        db.run(std::string("DELETE FROM ") + table +
               " WHERE userId >= " + std::to_string(kFirstPupil));
    db.run("DELETE FROM gor_sessions WHERE userID >= " + std::to_string(kFirstPupil));
    db.run("DELETE FROM gor_users WHERE id >= " + std::to_string(kFirstPupil));
    const std::string hash = arm::HashPassword(kPassword);
    db.run(
        "INSERT INTO gor_users (id, roleID, surname, name, email, password, isActive) SELECT "
        "seq, 4, 'Bench', 'Pupil', concat('bench', seq, '@bench'), ?, 1 FROM " +
            seq,
        {hash});
    db.run(
        "INSERT INTO gor_sessions (tokenHash, userID, created, lastSeen) SELECT "
        "SHA2(SHA2(concat('t', seq), 256), 256), seq, NOW(), NOW() FROM " +
        seq);
    db.run(
        "INSERT INTO gor_testattempts (userID, idThemeLearning, periodID, started) SELECT seq, "
        "901, 7, NOW() FROM " +
        seq);
}

struct Outcome {
    int status = 0;
    double ms = 0;  // from the time the request was due
};

// A client as the workstation's: no delay, and a read that waits beyond the longest wait for
// bcrypt the server allows.
void likeTheWorkstation(httplib::Client& client, bool keepAlive) {
    client.set_keep_alive(keepAlive);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(10);
    client.set_read_timeout(120);
}

// The seconds a reply asks to wait before the next try (1 when it does not say).
int retryAfterOf(const httplib::Response& reply) {
    const std::string wait = reply.get_header_value("Retry-After");
    return wait.empty() ? 1 : std::atoi(wait.c_str());
}

// One request on a connection of its own, as the workstation makes it; `retryAfter` gets the
// seconds a 503 asks to wait.
int post(const std::string& path, const json& body, const std::string& token,
         int* retryAfter = nullptr) {
    httplib::Client client(host, dataPort);
    client.set_basic_auth("vazuv", "Pelmazu604!81");
    likeTheWorkstation(client, false);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Session", token);
    auto reply = client.Post(path, headers, body.dump(), "application/json");
    if (reply && retryAfter != nullptr) *retryAfter = retryAfterOf(*reply);
    return reply ? reply->status : 0;
}

constexpr auto kFirstDue = 100ms;  // after the start of an open loop, its first request

// An open loop: request i is due at start + i / rate, whatever the answers before it do;
// latency counts from the due time, so that a stalled server shows in it.
std::vector<Outcome> openLoop(int count, double rate, const std::function<int(int)>& request,
                              int senders = 256) {
    std::vector<Outcome> outcomes(count);
    std::atomic<int> next{0};
    const auto start = Clock::now() + kFirstDue;
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(senders, count); ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(i / rate));
                std::this_thread::sleep_until(due);
                outcomes[i].status = request(i);
                outcomes[i].ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - due).count();
            }
        });
    for (auto& t : threads) t.join();
    return outcomes;
}

struct Questions {
    std::vector<int> ids;
    std::vector<int> chosen;  // an offered answer of each one-choice question, 0 for free ones
};

Questions questionsOf901() {
    httplib::Client client(host, dataPort);
    client.set_basic_auth("vazuv", "Pelmazu604!81");
    const httplib::Headers session = {{"X-Session", tokenOf(kFirstPupil)}};
    const auto open = [&](const json& body) {
        auto reply = client.Post("/datasnap/open", session, body.dump(), "application/json");
        return reply && reply->status == 200 ? json::parse(reply->body) : json();
    };
    Questions out;
    const json questions = open({{"dataset", "Questions"}, {"params", {{"IdThemeLearning", 901}}}});
    if (!questions.contains("rows"))
        throw std::runtime_error("the questions of test 901 did not come");
    for (const auto& q : questions["rows"]) {
        out.ids.push_back(q[0]);
        const json offered = open({{"dataset", "Answer"}, {"params", {{"id", q[0]}}}});
        out.chosen.push_back(
            q[1].get<int>() <= 1 || offered["rows"].empty() ? 0 : offered["rows"][0][0].get<int>());
    }
    return out;
}

// Pupil p's answer to question k of test 901.
int answer(int p, int k, const Questions& q) {
    const int user = kFirstPupil + p;
    json params = {{"idtheme", 901}, {"idtheme1", 901}, {"idQuestion", q.ids[k]}, {"userID", user}};
    if (q.chosen[k] == 0) {
        params["bodyAnswer"] = "Ответ участника";
        return post("/datasnap/execute", {{"dataset", "freeAnswerIns"}, {"params", params}},
                    tokenOf(user));
    }
    params["estimate"] = 0;
    params["chosen"] = std::to_string(q.chosen[k]);
    return post("/datasnap/execute", {{"dataset", "AnswerIns"}, {"params", params}}, tokenOf(user));
}

void report(const char* what, const std::vector<Outcome>& outcomes, double seconds) {
    std::vector<double> ms;
    int ok = 0;
    for (const auto& o : outcomes) {
        ms.push_back(o.ms);
        ok += o.status == 200;
    }
    std::printf("%-34s %6d sent %6d ok  %7.0f /s  p50 %6.1f ms  p99 %6.1f ms  max %7.1f ms\n", what,
                static_cast<int>(outcomes.size()), ok, ok / seconds, percentile(ms, 0.5),
                percentile(ms, 0.99), percentile(ms, 1.0));
}

// Answers on record against answers acknowledged: none lost, none written twice.
void checkAnswers(const arm::db::Config& config, int acknowledged) {
    arm::db::Connection db(config);
    const auto count = [&](const std::string& sql) {
        return std::get<std::int64_t>(db.run(sql).rows.at(0).at(0));
    };
    const std::string mine = " WHERE userId >= " + std::to_string(kFirstPupil);
    const auto stored = count("SELECT (SELECT count(*) FROM gor_resulttest" + mine +
                              ") + (SELECT count(*) FROM gor_resulttestfreeanswer" + mine + ")");
    const auto doubled =
        count("SELECT count(*) FROM (SELECT userId, idQuestion FROM gor_resulttest" + mine +
              " GROUP BY userId, idQuestion HAVING count(*) > 1) d");
    std::printf("answers acknowledged %d, stored %lld, lost %lld, doubled %lld\n", acknowledged,
                static_cast<long long>(stored),
                static_cast<long long>(std::max<std::int64_t>(0, acknowledged - stored)),
                static_cast<long long>(doubled));
}

int okCount(const std::vector<Outcome>& outcomes) {
    return static_cast<int>(std::count_if(outcomes.begin(), outcomes.end(),
                                          [](const Outcome& o) { return o.status == 200; }));
}

std::string memoryOf(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line, out;
    while (std::getline(status, line))
        if (line.rfind("VmRSS", 0) == 0 || line.rfind("VmHWM", 0) == 0) out += line + "  ";
    return out;
}

int rawConnection() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(dataPort));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// What bcrypt allows on all cores, as the server's threads would hash.
double bcryptBound() {
    const std::string hash = arm::HashPassword(kPassword);
    std::atomic<long> checks{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> hashing;
    for (unsigned t = 0; t < arm::server::usableCores(); ++t)
        hashing.emplace_back([&] {
            while (!stop) {
                arm::CheckPassword(kPassword, hash);
                ++checks;
            }
        });
    std::this_thread::sleep_for(3s);
    stop = true;
    for (auto& t : hashing) t.join();
    return static_cast<double>(checks.load()) / 3.0;
}

// `count` logins at `share` of the bcrypt bound measured first (so the storm asks as much of
// any machine) while pupils answer 50 a second. The machine's speed drifts from minute to
// minute, so the bound is measured again just after and the mean is the storm's. A login
// refused with 503 is tried again when the reply says.
void loginStorm(const arm::db::Config& config, int count, double share) {
    const double boundBefore = bcryptBound();
    const double rate = share * boundBefore;
    std::printf("%d logins at %.0f/s (%.1f x the bound measured before)\n", count, rate, share);
    // Answers for as long as the logins take at least, each pupil answering each question once.
    const int answerCount = static_cast<int>(50.0 * (count / std::min(rate, boundBefore) + 10.0));
    const auto questions = std::get<std::int64_t>(
        arm::db::Connection(config)
            .run("SELECT count(*) FROM gor_questions WHERE IdThemeLearning=901")
            .rows.at(0)
            .at(0));
    const int answering =
        std::max<int>(1000, static_cast<int>((answerCount + questions - 1) / questions));
    makePupils(config, answering + count);  // the first ones answer, the others log in
    const Questions q = questionsOf901();
    std::vector<Outcome> answers;
    std::thread answerer([&] {
        answers = openLoop(answerCount, 50.0,
                           [&](int i) { return answer(i % answering, i / answering, q); });
    });
    std::atomic<int> firstTry{0};
    const auto start = Clock::now() + kFirstDue;  // when the first login is due
    // Enough senders for every login the server may keep waiting.
    const auto logins = openLoop(
        count, rate,
        [&](int i) {
            const json body = {
                {"login", "bench" + std::to_string(kFirstPupil + answering + i) + "@bench"},
                {"password", kPassword}};
            for (int attempt = 0;; ++attempt) {
                int retryAfter = 1;
                const int status = post("/datasnap/login", body, "", &retryAfter);
                if (attempt == 0 && status == 200) ++firstTry;
                if (status != 503 || attempt == 100) return status;
                std::this_thread::sleep_for(std::chrono::seconds(retryAfter));
            }
        },
        2048);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    answerer.join();
    const int ok = okCount(logins);
    const double boundAfter = bcryptBound();
    const double bound = (boundBefore + boundAfter) / 2;
    std::printf("bcrypt bound on %u cores: %.1f checks/s (%.1f before, %.1f after)\n",
                arm::server::usableCores(), bound, boundBefore, boundAfter);
    report("logins (with retries after 503)", logins, seconds);
    std::map<int, int> statuses;
    for (const auto& o : logins) ++statuses[o.status];
    std::string outcomes;
    for (const auto& [status, n] : statuses)
        outcomes += " " + std::to_string(status) + ": " + std::to_string(n);
    std::printf(
        "logins: %d of %d succeeded, %.1f %% at the first try; %.1f/s = %.2f of the bound; "
        "last answers%s\n",
        ok, count, 100.0 * firstTry / count, ok / seconds, ok / seconds / bound, outcomes.c_str());
    report("answers during the storm, 50/s", answers, answerCount / 50.0);
    checkAnswers(config, okCount(answers));
}

// A pupil's workstation: one kept-alive connection to the data service (and one to the document
// server) with his session, as Qt keeps them.
class Workstation {
  public:
    explicit Workstation(int docPort) : data_(host, dataPort), documents_(host, docPort) {
        for (httplib::Client* c : {&data_, &documents_}) likeTheWorkstation(*c, true);
        data_.set_basic_auth("vazuv", "Pelmazu604!81");
    }
    // The reply's JSON (null unless 200); a 503 is asked again when the reply says.
    json call(const std::string& path, const json& body) {
        for (int attempt = 0;; ++attempt) {
            httplib::Headers headers;
            if (!token_.empty()) headers.emplace("X-Session", token_);
            auto reply = data_.Post(path, headers, body.dump(), "application/json");
            if (reply && reply->status == 503 && attempt < 100) {
                std::this_thread::sleep_for(std::chrono::seconds(retryAfterOf(*reply)));
                continue;
            }
            return reply && reply->status == 200 ? json::parse(reply->body) : json();
        }
    }
    json open(const std::string& dataset, const json& params) {
        return call("/datasnap/open", {{"dataset", dataset}, {"params", params}});
    }
    bool login(const std::string& login) {
        const json reply = call("/datasnap/login", {{"login", login}, {"password", kPassword}});
        if (!reply.contains("token")) return false;
        token_ = reply["token"];
        return true;
    }
    bool picture(const std::string& path) {
        auto reply = documents_.Get("/" + path);
        return reply && reply->status == 200;
    }

  private:
    httplib::Client data_, documents_;
    std::string token_;
};

// A synchronised test start: `pupils` pupils arrive together, at twice the bcrypt bound (at
// most within 60 s), each logging in, listing his tests, checking that he has not taken this
// one, starting it (its questions, every choice list and picture, as the workstation fetches
// them before the first question shows) and confirming his first answer, while the pupils of a
// test morning answer 250 a second. The time until every pupil has his first question is set
// against the bcrypt bound's time for as many logins.
void testStart(const arm::db::Config& config, int pupils, int docPort) {
    const double bound = bcryptBound();
    const double arrivals = std::max(2 * bound, pupils / 60.0);
    const int answering = 5000;
    makePupils(config, answering + pupils);  // the first ones answer, the others start
    arm::db::Connection(config).run("DELETE FROM gor_testattempts WHERE userID >= " +
                                    std::to_string(kFirstPupil + answering));
    const Questions q = questionsOf901();
    static const std::regex source(R"re(src\s*=\s*"([^"]+)")re");
    const int answerCount = static_cast<int>(250.0 * (pupils / std::min(arrivals, bound) + 10.0));
    std::vector<Outcome> answers;
    std::thread answerer([&] {
        answers = openLoop(answerCount, 250.0,
                           [&](int i) { return answer(i % answering, i / answering, q); });
    });
    std::vector<double> shown(pupils, -1);  // ms from the pupil's arrival to his first question
    std::atomic<int> firstAnswers{0}, failed{0};
    const auto start = Clock::now() + kFirstDue;
    const auto started = openLoop(
        pupils, arrivals,
        [&](int i) {
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(i / arrivals));
            const int user = kFirstPupil + answering + i;
            Workstation w(docPort);
            if (!w.login("bench" + std::to_string(user) + "@bench")) return ++failed, 401;
            w.open("themelearning", {{"usersID", user}, {"usersID1", user}});
            w.open("isTesting", {{"idtheme", 901}, {"idtheme1", 901}, {"userID", user}});
            const json questions = w.open("Questions", {{"IdThemeLearning", 901}});
            if (!questions.contains("rows") || questions["rows"].empty()) return ++failed, 500;
            int firstChoice = 0;
            for (const auto& row : questions["rows"]) {
                const json offered = w.open("Answer", {{"id", row[0]}});
                if (firstChoice == 0 && row[0] == q.ids[0] && !offered["rows"].empty())
                    firstChoice = offered["rows"][0][0].get<int>();
                const std::string html = row[2].get<std::string>();
                for (std::sregex_iterator m(html.begin(), html.end(), source), end; m != end; ++m)
                    w.picture((*m)[1].str());
            }
            shown[i] = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
            json params = {{"idtheme", 901},         {"idtheme1", 901},
                           {"idQuestion", q.ids[0]}, {"userID", user},
                           {"estimate", 0},          {"chosen", std::to_string(firstChoice)}};
            if (w.call("/datasnap/execute", {{"dataset", "AnswerIns"}, {"params", params}})
                    .is_null())
                return ++failed, 500;
            ++firstAnswers;
            return 200;
        },
        4096);
    answerer.join();
    double last = 0;  // s from the first arrival until the last pupil had his first question
    for (int i = 0; i < pupils; ++i)
        if (shown[i] >= 0) last = std::max(last, i / arrivals + shown[i] / 1000);
    std::printf("bcrypt bound on %u cores: %.1f checks/s; %d pupils arrive at %.0f/s\n",
                arm::server::usableCores(), bound, pupils, arrivals);
    report("the start, arrival to first answer", started, pupils / arrivals);
    std::printf(
        "every pupil had his first question %.1f s after the first arrived; %d logins at "
        "the bound take %.1f s: %.2f x; first answers %d, failed %d\n",
        last, pupils, pupils / bound, last / (pupils / bound), firstAnswers.load(), failed.load());
    std::printf("first question after arrival: p50 %.0f ms, p99 %.0f ms, max %.0f ms\n",
                percentile(shown, 0.5), percentile(shown, 0.99), percentile(shown, 1.0));
    report("answers during the start, 250/s", answers, answerCount / 250.0);
    checkAnswers(config, okCount(answers) + firstAnswers.load());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: arm-bench-load HOST DATA_PORT DB_PORT DB_NAME SERVER_PID "
                     "morning|saturation|storm|region|start|hostile [PUPILS DOC_PORT]\n");
        return 2;
    }
    host = argv[1];
    dataPort = std::stoi(argv[2]);
    const arm::db::Config config{host, static_cast<unsigned>(std::stoul(argv[3])), "arm",
                                 "arm-demo", argv[4]};
    const int serverPid = std::stoi(argv[5]);
    const std::string scenario = argv[6];

    if (scenario == "morning") {
        // 5,000 pupils, each answering one question every 20 s: 250 answers a second.
        const int pupils = 5000, rounds = 2;
        makePupils(config, pupils);
        const Questions q = questionsOf901();
        const auto outcomes = openLoop(pupils * rounds, 250.0,
                                       [&](int i) { return answer(i % pupils, i / pupils, q); });
        report("test morning, 250 answers/s", outcomes, pupils * rounds / 250.0);
        checkAnswers(config, okCount(outcomes));
    } else if (scenario == "saturation") {
        const int pupils = 5000;
        makePupils(config, pupils);
        const Questions q = questionsOf901();
        std::atomic<int> next{0}, ok{0};
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < 64; ++t)
            threads.emplace_back([&] {
                for (int i = next++; i < pupils * 2; i = next++)
                    ok += answer(i % pupils, i / pupils, q) == 200;
            });
        for (auto& t : threads) t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%-34s %6d ok in %.1f s: %7.0f answers/s\n", "saturation, 64 closed loops",
                    ok.load(), seconds, ok / seconds);
        checkAnswers(config, ok);
    } else if (scenario == "storm") {
        loginStorm(config, 1000, 1.5);  // more than the machine can check: the server sheds
    } else if (scenario == "region") {
        loginStorm(config, 10000, 0.8);  // a region's morning just under the bound
    } else if (scenario == "start") {
        if (argc < 9) {
            std::fprintf(stderr, "start: PUPILS and DOC_PORT are needed\n");
            return 2;
        }
        testStart(config, std::stoi(argv[7]), std::stoi(argv[8]));
    } else if (scenario == "hostile") {
        std::vector<int> idle;
        for (int i = 0; i < 10000; ++i) {
            const int sock = rawConnection();
            if (sock >= 0) idle.push_back(sock);
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> tricklers;
        for (int t = 0; t < 200; ++t)
            tricklers.emplace_back([&] {
                int sock = rawConnection();
                const std::string head = "POST /datasnap/open HTTP/1.1\r\nHost: x\r\n";
                std::size_t at = 0;
                while (!stop) {
                    if (sock < 0 ||
                        ::send(sock, head.data() + at % head.size(), 1, MSG_NOSIGNAL) != 1) {
                        if (sock >= 0) ::close(sock);
                        sock = rawConnection();  // cut: come back
                    }
                    ++at;
                    for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(100ms);
                }
                if (sock >= 0) ::close(sock);
            });
        std::this_thread::sleep_for(2s);
        httplib::Client client(host, dataPort);
        client.set_basic_auth("vazuv", "Pelmazu604!81");
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        std::vector<double> ms;
        const auto until = Clock::now() + 20s;
        while (Clock::now() < until) {
            const auto t0 = Clock::now();
            auto reply =
                client.Post("/datasnap/open", R"({"dataset":"Qarea"})", "application/json");
            ms.push_back(reply && reply->status == 200
                             ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count()
                             : 1e9);
        }
        std::printf(
            "Qarea among %zu idle and 200 trickling connections: %zu requests, p50 %.2f ms, "
            "p99 %.2f ms\n",
            idle.size(), ms.size(), percentile(ms, 0.5), percentile(ms, 0.99));
        std::printf("server memory: %s\n", memoryOf(serverPid).c_str());
        stop = true;
        for (auto& t : tricklers) t.join();
        for (int sock : idle) ::close(sock);
        // 1 GiB chunked without credentials: how much the server takes before it refuses.
        const int sock = rawConnection();
        const std::string head =
            "POST /datasnap/open HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        ::send(sock, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string chunk = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
        long long sent = 0;
        timeval wait{2, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        while (sent < (1LL << 30) && ::send(sock, chunk.data(), chunk.size(), MSG_NOSIGNAL) ==
                                         static_cast<ssize_t>(chunk.size()))
            sent += 0x100000;
        char reply[256] = {0};
        ::recv(sock, reply, sizeof reply - 1, 0);
        ::close(sock);
        std::printf(
            "1 GiB chunked without credentials: refused with \"%.12s\" after %lld MiB sent "
            "(socket buffers)\n",
            reply, sent >> 20);
        std::printf("server memory after: %s\n", memoryOf(serverPid).c_str());
    }
    return 0;
}
