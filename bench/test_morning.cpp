// Load tool: a test morning. N pupils, each with a session of his own, fetch the questions of a
// test and write their answers against one server; reports answers per second and the latency
// of answer writes.
//
//   arm-bench-test-morning HOST DATA_PORT DB_PORT DB_NAME PUPILS [THREADS]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "database.h"
#include "sessions.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Exit codes: 2 for too few arguments, 1 when at least one request failed, 0 otherwise, so a
// script can tell a disturbed run from a good one.
int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(
            stderr,
            "usage: arm-bench-test-morning HOST DATA_PORT DB_PORT DB_NAME PUPILS [THREADS]\n");
        return 2;
    }
    const std::string host = argv[1];
    const int dataPort = std::stoi(argv[2]);
    const arm::db::Config config{host, static_cast<unsigned>(std::stoul(argv[3])), "arm",
                                 "arm-demo", argv[4]};
    const int pupils = std::stoi(argv[5]);
    // There are never more threads than pupils, since a surplus thread would find no work: 50
    // pupils with no THREADS give 50 threads, 1000 pupils give 200.
    const int threads = std::min(pupils, argc > 6 ? std::stoi(argv[6]) : 200);

    // Pupils and their sessions, made directly in the database.
    std::vector<std::string> tokens;
    {
        // Ids from 100000 up belong to this tool. Clearing them first lets a repeated run insert
        // the same ids again, and removes pupils left by an earlier, larger run. The connection
        // lives only in this block and is gone before the load begins.
        arm::db::Connection db(config);
        db.run("DELETE FROM gor_resulttest WHERE userId >= 100000");
        db.run("DELETE FROM gor_resulttestfreeanswer WHERE userId >= 100000");
        db.run("DELETE FROM gor_users WHERE id >= 100000");
        for (int i = 0; i < pupils; ++i) {
            const std::int64_t id = 100000 + i;
            db.run(
                "INSERT INTO gor_users (id, roleID, surname, name, email, password, isActive) "
                "VALUES "
                "(?, 4, 'Bench', 'Pupil', ?, 'x', 1)",
                {id, "bench" + std::to_string(i) + "@bench"});
            // tokens[i] must belong to user 100000 + i, because the workers pair them by index
            // alone: pupil 3 is user 100003 with tokens[3]. The plain token stays in memory for
            // the X-Session header, while the table gets its SHA-256 hash.
            tokens.push_back(arm::server::randomHex(32));
            db.run(
                "INSERT INTO gor_sessions (tokenHash, userID, created, lastSeen) VALUES (?, ?, "
                "NOW(), NOW())",
                {arm::server::sha256Hex(tokens.back()), id});
        }
    }

    // The next pupil to be served, shared by the threads. The atomic increment hands out each
    // index once: with 3 pupils and 2 threads, 0, 1 and 2 are served, then the values 3 and 4 end
    // the two loops.
    std::atomic<int> next{0};
    std::atomic<long> answers{0}, failures{0};
    std::mutex latencyMutex;
    std::vector<double> latencies;  // milliseconds of every answer write
    const auto started = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // Each thread has its own client, so no request waits for another thread's.
            httplib::Client client(host, dataPort);
            client.set_basic_auth("vazuv", "Pelmazu604!81");
            client.set_keep_alive(false);  // like the workstation: one connection per request
            client.set_tcp_nodelay(true);
            // Times are gathered per thread and merged once at the end, so the shared mutex does
            // not disturb the measured writes.
            std::vector<double> mine;
            for (int p = next++; p < pupils; p = next++) {
                const int user = 100000 + p;
                const httplib::Headers session = {{"X-Session", tokens[p]}};
                // Returns the parsed reply, or a null json when the connection failed or the
                // status was not 200; callers test is_null() to tell the two apart.
                const auto post = [&](const char* path, const json& body) {
                    auto reply = client.Post(path, session, body.dump(), "application/json");
                    if (!reply || reply->status != 200) {
                        // The old value is compared, so only the first three failures of the whole
                        // run are printed (0, 1 and 2), while all are counted. Status 0 in the
                        // message means that no reply came.
                        if (failures++ < 3)
                            std::fprintf(stderr, "failed %s: %d %s\n", path,
                                         reply ? reply->status : 0,
                                         reply ? reply->body.c_str()
                                               : httplib::to_string(reply.error()).c_str());
                        return json();
                    }
                    return json::parse(reply->body);
                };
                const json questions =
                    post("/datasnap/open",
                         {{"dataset", "Questions"}, {"params", {{"IdThemeLearning", 901}}}});
                // Without questions this pupil is given up; post has already counted the failure.
                if (questions.is_null()) continue;
                for (const auto& q : questions["rows"]) {
                    const int question = q[0];
                    json write;
                    const char* dataset;
                    // The second column picks the path: 1 or less writes a free answer at once, 2
                    // or more first fetches the offered answers.
                    if (q[1].get<int>() <= 1) {
                        dataset = "freeAnswerIns";
                        write = {{"idtheme", 901},
                                 {"idtheme1", 901},
                                 {"idQuestion", question},
                                 {"userID", user},
                                 {"bodyAnswer", "Ответ участника"}};
                    } else {
                        const json offered =
                            post("/datasnap/open",
                                 {{"dataset", "Answer"}, {"params", {{"id", question}}}});
                        // An empty list skips the question without counting a failure, as there is
                        // no row to choose from.
                        if (offered.is_null() || offered["rows"].empty()) continue;
                        dataset = "AnswerIns";
                        write = {{"idtheme", 901},
                                 {"idtheme1", 901},
                                 {"idQuestion", question},
                                 {"userID", user},
                                 {"estimate", 0},
                                 {"chosen", std::to_string(offered["rows"][0][0].get<int>())}};
                    }
                    // The clock starts after any fetch of offered answers, so only the write is
                    // timed. Failed writes are timed too, and can therefore raise the percentiles.
                    const auto t0 = Clock::now();
                    if (!post("/datasnap/execute", {{"dataset", dataset}, {"params", write}})
                             .is_null())
                        ++answers;
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                }
            }
            std::lock_guard lock(latencyMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    // After the joins no thread touches latencies, so the code below reads and sorts it without
    // the mutex.
    for (auto& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::sort(latencies.begin(), latencies.end());
    // The value at quantile q of the sorted list, with the index rounded down: of 11 latencies,
    // 0.5 gives index 5, 0.99 gives 9 (from 9.9) and 1.0 gives 10. An empty list gives 0.
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0
                                 : latencies[static_cast<std::size_t>(
                                       q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("pupils %d, client threads %d, %.1f s\n", pupils, threads, seconds);
    // The rate divides by the whole running time, fetches of questions and offered answers
    // included.
    std::printf("answers written: %ld (%.0f per second), failed requests: %ld\n", answers.load(),
                static_cast<double>(answers.load()) / seconds, failures.load());
    std::printf("answer write latency: median %.1f ms, p99 %.1f ms, max %.1f ms\n", at(0.5),
                at(0.99), at(1.0));
    return failures == 0 ? 0 : 1;
}
