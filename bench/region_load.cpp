// Load tool of the region bench: what the demo pupil's workstation opens, and the rating window's
// rating at saturation.
//
//   arm-bench-region HOST PORT datasets OPENS
//       logs in as the demo pupil LOGINS times (the login's latency), then opens every dataset
//       his windows open, in their order and with the parameters they send (ids taken from the
//       replies before, as the windows take them), OPENS times each, one at a time on one kept
//       connection, after a warm-up. Prints a tab-separated line per dataset (the login first):
//       name, median and p99 in microseconds, reply bytes, rows.
//   arm-bench-region HOST PORT saturation SECONDS SERVER_PID DB_PID
//       opens the rating the rating window opens first with 1, 2, 4, ... keep-alive clients, each
//       with a session of his own, SECONDS each, until the rate rises by less than 5 %. Prints a
//       tab-separated line per count: clients, opens per second, failed opens, CPU microseconds
//       per open of the server, MariaDB and this tool.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "load_measure.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kLogin = "ivanov@demo.arm";
const char* const kPassword = "Ivanov2026";
constexpr int kLogins = 30;
constexpr int kWarmUp = 20;

std::string host;
int port = 0;

std::unique_ptr<httplib::Client> connect() {
    auto client = std::make_unique<httplib::Client>(host, port);
    client->set_basic_auth("vazuv", "Pelmazu604!81");
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(60);
    return client;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "arm-bench-region: %s\n", what.c_str());
    std::exit(1);
}

// The reply's body, or the tool stops: a bench of refusals measures nothing.
std::string post(httplib::Client& client, const std::string& path, const json& body,
                 const std::string& token) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Session", token);
    auto reply = client.Post("/datasnap/" + path, headers, body.dump(), "application/json");
    if (!reply) fail(path + ": no reply");
    if (reply->status != 200)
        fail(path + " " + body.dump() + ": " + std::to_string(reply->status) + " " + reply->body);
    return reply->body;
}

struct Session {
    std::string token;
    int user = 0;
    std::size_t replyBytes = 0;
};

Session login(httplib::Client& client) {
    const std::string body =
        post(client, "login", {{"login", kLogin}, {"password", kPassword}}, "");
    const json reply = json::parse(body);
    if (reply.value("userID", -1) < 1) fail("the demo pupil's login was refused");
    return {reply.at("token").get<std::string>(), reply.at("userID").get<int>(), body.size()};
}

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The median and p99 of the latencies, in microseconds.
std::pair<double, double> percentiles(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(q * static_cast<double>(us.size()) + 0.999999);
        return us[std::min(us.size(), std::max<std::size_t>(i, 1)) - 1];
    };
    return {at(0.5), at(0.99)};
}

// Replies already had, by dataset: a window takes its ids from the rows before.
using Seen = std::map<std::string, json>;

json first(const Seen& seen, const std::string& dataset, const std::string& field) {
    const json& reply = seen.at(dataset);
    if (reply.at("rows").empty()) fail(dataset + " had no rows to take " + field + " from");
    const auto& fields = reply.at("fields");
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].at("name") == field) return reply["rows"][0][i];
    fail(dataset + " has no field " + field);
}

struct Step {
    std::string dataset;
    std::function<json(const Seen&, int user)> params;
};

json none(const Seen&, int) {
    return json::object();
}

// What the windows open, window by window, with the parameters each sends.
std::vector<Step> steps() {
    const auto own = [](const char* name) {
        return [name](const Seen&, int user) { return json{{name, user}}; };
    };
    const auto twice = [](const char* a, const char* b) {
        return [a, b](const Seen&, int user) { return json{{a, user}, {b, user}}; };
    };
    return {
        // the start of a session
        {"activePeriod", none},
        {"menuRights", none},
        {"annIsActive", none},
        {"annBody", none},
        {"updateVersion", none},
        // personal data
        {"GeneralData", own("id")},
        {"Qarea", none},
        {"QSchoolArea",
         [](const Seen& s, int) {
             return json{{"area_id", first(s, "GeneralData", "areaID")}};
         }},
        {"docType", none},
        {"GeneralDataApp", own("usersID")},
        {"classStudy", own("usersID")},
        {"classStudyApp", own("usersID")},
        // olympiads
        {"applicationOlymp", none},
        {"applicationOlympUser", own("usersID")},
        {"openingReception", none},
        {"mentor", own("usersID")},
        {"mentorType", none},
        {"schoolMO", own("usersID")},
        {"classPart", own("usersID")},
        {"history", own("userID")},
        // testing: the test chosen is the first offered; its questions start the run
        {"themelearning", twice("usersID", "usersID1")},
        {"isTesting",
         [](const Seen& s, int user) {
             const json test = first(s, "themelearning", "Id");
             return json{{"idtheme", test}, {"idtheme1", test}, {"userID", user}};
         }},
        {"Questions",
         [](const Seen& s, int) {
             return json{{"IdThemeLearning", first(s, "themelearning", "Id")}};
         }},
        {"Answer",
         [](const Seen& s, int) {
             return json{{"id", first(s, "Questions", "Id")}};
         }},
        {"testViewResult", twice("usersID", "usersID1")},
        {"testViewResultGet",
         [](const Seen& s, int user) {
             return json{{"idThemeLearning", first(s, "testViewResult", "Id")}, {"userID", user}};
         }},
        {"testViewResultFree",
         [](const Seen& s, int user) {
             return json{{"idThemeLearning", first(s, "testViewResult", "Id")}, {"userID", user}};
         }},
        // works, conclusions, the rating, diplomas
        {"viewOrig", own("userID")},
        {"viewTestWork", own("user_ID")},
        {"viewConclusion", own("user_ID")},
        {"Conclusion",
         [](const Seen& s, int user) {
             return json{{"user_ID", user},
                         {"IDedu", first(s, "viewConclusion", "educationlListID")},
                         {"IDperiod", first(s, "viewConclusion", "periodID")}};
         }},
        {"reitingEdu", none},
        {"reitingView",
         [](const Seen& s, int) {
             return json{{"eduID", first(s, "reitingEdu", "id")}, {"levelolimpID", 3}};
         }},
        {"diplom", own("userID")},
        {"diplomElementary",
         [](const Seen& s, int) {
             return json{{"id", first(s, "diplom", "id")}};
         }},
        {"diplomWorkCount",
         [](const Seen& s, int user) {
             return json{{"userID", user}, {"eduID", first(s, "diplom", "id")}};
         }},
        {"diplomOne",
         [](const Seen& s, int) {
             return json{{"idApp", first(s, "diplom", "idApp")}};
         }},
        // appeals: the first olympiad of the list, its first task
        {"appealEdu", own("userID")},
        {"appealCountRegion",
         [](const Seen& s, int user) {
             return json{{"userID", user},
                         {"educationID", first(s, "appealEdu", "educationListID")}};
         }},
        {"appealCount",
         [](const Seen& s, int user) {
             return json{{"userID", user},
                         {"educationID", first(s, "appealEdu", "educationListID")}};
         }},
        {"appealEvalGet",
         [](const Seen& s, int) {
             return json{{"educationlListID", first(s, "appealEdu", "educationListID")}};
         }},
        {"appealElClaimGet",
         [](const Seen& s, int user) {
             return json{{"usersID", user},
                         {"educationID", first(s, "appealEdu", "educationListID")},
                         {"evalutionsystemID", first(s, "appealEvalGet", "id")}};
         }},
        {"appealAnswer",
         [](const Seen& s, int user) {
             return json{{"userID", user},
                         {"educationID", first(s, "appealEdu", "educationListID")}};
         }},
    };
}

void printLine(const std::string& name, const std::vector<double>& us, std::size_t bytes,
               std::size_t rows) {
    const auto [median, p99] = percentiles(us);
    std::printf("%s\t%.0f\t%.0f\t%zu\t%zu\n", name.c_str(), median, p99, bytes, rows);
}

int datasets(int opens) {
    auto client = connect();
    std::vector<double> logins;
    Session session;
    for (int i = 0; i < kLogins; ++i) {
        if (i > 0) post(*client, "logout", json::object(), session.token);
        const auto start = Clock::now();
        session = login(*client);
        logins.push_back(micros(Clock::now() - start));
    }
    printLine("login", logins, session.replyBytes, 1);
    const std::string& token = session.token;
    const int user = session.user;
    Seen seen;
    for (const auto& step : steps()) {
        const json request = {{"dataset", step.dataset}, {"params", step.params(seen, user)}};
        const std::string body = post(*client, "open", request, token);
        seen[step.dataset] = json::parse(body);
        for (int i = 0; i < kWarmUp; ++i) post(*client, "open", request, token);
        std::vector<double> us;
        us.reserve(opens);
        for (int i = 0; i < opens; ++i) {
            const auto start = Clock::now();
            post(*client, "open", request, token);
            us.push_back(micros(Clock::now() - start));
        }
        printLine(step.dataset, us, body.size(), seen[step.dataset]["rows"].size());
        std::fflush(stdout);
    }
    return 0;
}

int saturation(int seconds, int serverPid, int dbPid) {
    auto client = connect();
    const std::string first = login(*client).token;
    const json ratings = json::parse(
        post(*client, "open", {{"dataset", "reitingEdu"}, {"params", json::object()}}, first));
    if (ratings.at("rows").empty()) fail("no rating is published");
    const json request = {{"dataset", "reitingView"},
                          {"params", {{"eduID", ratings["rows"][0][0]}, {"levelolimpID", 3}}}};
    std::vector<std::string> tokens{first};
    double best = 0;
    for (int clients = 1; clients <= 256; clients *= 2) {
        while (static_cast<int>(tokens.size()) < clients) tokens.push_back(login(*client).token);
        std::atomic<int> next{0};
        std::atomic<long> failed{0};
        const double serverBefore = arm::bench::cpuSeconds(serverPid);
        const double dbBefore = arm::bench::cpuSeconds(dbPid);
        const double ownBefore = arm::bench::ownCpuSeconds();
        const double rate = arm::bench::perSecond(clients, seconds, [&] {
            std::shared_ptr<httplib::Client> mine = connect();
            const httplib::Headers headers = {{"X-Session", tokens[next++]}};
            const std::string body = request.dump();
            return [mine, headers, body, &failed] {
                auto reply = mine->Post("/datasnap/open", headers, body, "application/json");
                if (reply && reply->status == 200) return true;
                ++failed;
                return false;
            };
        });
        const double opened = rate * seconds;
        const auto perOpen = [&](double cpu) { return cpu / opened * 1e6; };
        std::printf("%d\t%.0f\t%ld\t%.0f\t%.0f\t%.0f\n", clients, rate, failed.load(),
                    perOpen(arm::bench::cpuSeconds(serverPid) - serverBefore),
                    perOpen(arm::bench::cpuSeconds(dbPid) - dbBefore),
                    perOpen(arm::bench::ownCpuSeconds() - ownBefore));
        std::fflush(stdout);
        if (rate < best * 1.05) break;
        best = std::max(best, rate);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: arm-bench-region HOST PORT datasets OPENS\n"
                     "       arm-bench-region HOST PORT saturation SECONDS SERVER_PID DB_PID\n");
        return 2;
    }
    host = argv[1];
    port = std::stoi(argv[2]);
    const std::string what = argv[3];
    if (what == "datasets") return datasets(std::stoi(argv[4]));
    if (what == "saturation" && argc >= 7)
        return saturation(std::stoi(argv[4]), std::stoi(argv[5]), std::stoi(argv[6]));
    std::fprintf(stderr, "arm-bench-region: unknown measure %s\n", what.c_str());
    return 2;
}
