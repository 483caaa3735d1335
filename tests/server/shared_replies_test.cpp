// The lists every pupil shares are kept for a while and given to all; replies go in gzip to the
// clients that take it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "gzip.h"
#include "raw_client.h"
#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

struct RawReply {
    std::string encoding;  // Content-Encoding, empty when none
    std::string body;      // as sent
};

// POST /datasnap/open of `dataset` as raw bytes, with or without gzip accepted.
RawReply openRaw(int port, const std::string& token, const json& request, bool takesGzip) {
    const std::string body = request.dump();
    const std::string reply = test::exchange(
        port,
        "POST /datasnap/open HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Authorization: Basic dmF6dXY6UGVsbWF6dTYwNCE4MQ==\r\nContent-Type: "
        "application/json\r\nX-Session: " +
            token + "\r\n" + (takesGzip ? "Accept-Encoding: deflate, gzip\r\n" : "") +
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(test::statusOf(reply), 200) << reply.substr(0, 300);
    const std::size_t end = reply.find("\r\n\r\n");
    RawReply out{{}, end == std::string::npos ? std::string() : reply.substr(end + 4)};
    const std::string head = reply.substr(0, end);
    const std::size_t at = head.find("Content-Encoding: ");
    if (at != std::string::npos)
        out.encoding = head.substr(at + 18, head.find("\r\n", at) - at - 18);
    return out;
}

std::string gunzipped(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string out(data.size() * 40 + 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

double resultOf(const json& rows, int user) {
    for (const auto& row : rows)
        if (row[0] == user) return row[4].get<double>();
    return -1;
}

// A rating of 65 pupils: kept until its time is up while its data change, then made anew; the
// same text in gzip and plain; a pupil's own list compressed as it is made.
TEST(SharedReplies, ARatingIsKeptForItsTimeAndSentInGzipWhenTaken) {
    test::TestServer server([](server::Settings& s) { s.sharedReplySeconds = 2; });
    test::addRatedPupils(server.database, 60);
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    const json rating = {{"dataset", "reitingView"},
                         {"params", {{"eduID", 30}, {"levelolimpID", 3}}}};

    const RawReply plain = openRaw(server.dataPort(), token, rating, false);
    EXPECT_EQ(plain.encoding, "");
    const json rows = json::parse(plain.body)["rows"];
    ASSERT_EQ(rows.size(), 65u);
    const RawReply packed = openRaw(server.dataPort(), token, rating, true);
    EXPECT_EQ(packed.encoding, "gzip");
    EXPECT_LT(packed.body.size(), plain.body.size() / 3);
    EXPECT_EQ(gunzipped(packed.body), plain.body);

    // The data change: the kept reply is given until its time is up, then the new one.
    server.database.run("UPDATE gor_application SET result=99 WHERE id=30001");
    EXPECT_EQ(
        resultOf(json::parse(openRaw(server.dataPort(), token, rating, false).body)["rows"], 20001),
        1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(resultOf(json::parse(
                           gunzipped(openRaw(server.dataPort(), token, rating, true).body))["rows"],
                       20001),
              99.0);

    // A rating is a pupil's to open: a kept one too.
    EXPECT_EQ(server.open("reitingView", {{"eduID", 30}, {"levelolimpID", 3}}).status, 403);

    // Not a shared list: compressed as it is made, never kept.
    server.database.run(
        "UPDATE gor_advertisement1 SET BodyAdv=REPEAT('Олимпиада. ', 400) "
        "WHERE roleID=4");
    const json announcement = {{"dataset", "annBody"}, {"params", json::object()}};
    const RawReply text = openRaw(server.dataPort(), token, announcement, true);
    EXPECT_EQ(text.encoding, "gzip");
    EXPECT_NE(gunzipped(text.body).find("Олимпиада. Олимпиада."), std::string::npos);
    server.database.run("UPDATE gor_advertisement1 SET BodyAdv='Новое' WHERE roleID=4");
    EXPECT_NE(openRaw(server.dataPort(), token, announcement, true).body.find("Новое"),
              std::string::npos);
}

TEST(SharedReplies, GzipIsTakenAsTheClientSays) {
    const struct {
        const char* header;
        bool takes;
    } cases[] = {
        {"gzip", true},
        {"deflate, gzip", true},
        {"GZIP", true},
        {"x-gzip", true},
        {"gzip;q=0.5", true},
        {"*", true},
        {"", false},
        {"deflate, br", false},
        {"identity", false},
        {"gzip;q=0", false},
        {"gzip ; q=0.000", false},
        {"*;q=0", false},
        {"*, gzip;q=0", false},
        {"gzip;q=0, *", false},
        {"gzipx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(server::acceptsGzip(c.header), c.takes) << c.header;
}

}  // namespace
}  // namespace arm
