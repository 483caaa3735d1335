// The multipart reader of the appeal upload, fed the body in pieces of sizes the input chooses:
// whatever the pieces, the parts and bytes it reports are the same as fed at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "http/multipart.h"

namespace {

struct Seen {
    std::string events;
    bool ok = true;
    bool complete = false;
};

Seen read(const std::string& contentType, const std::string& body,
          const std::vector<std::size_t>& pieces) {
    Seen seen;
    arm::server::MultipartReader reader(
        contentType,
        [&](const std::string& name, const std::string& file) {
            seen.events += "[" + name + "|" + file + "]";
        },
        [&](const char* data, std::size_t size) { seen.events.append(data, size); });
    std::size_t at = 0;
    for (std::size_t i = 0; at < body.size(); ++i) {
        const std::size_t n =
            std::min(body.size() - at, pieces.empty() ? body.size() : pieces[i % pieces.size()]);
        if (!reader.feed(body.data() + at, n)) {
            seen.ok = false;
            break;
        }
        at += n;
    }
    seen.complete = reader.complete();
    return seen;
}

}  // namespace

// Input: one byte of piece sizes count, that many sizes (1-64), then the body; the boundary is
// fixed so that the body can reach it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i < count; ++i) pieces.push_back(1 + data[1 + i] % 64);
    const std::string body(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);
    const std::string type = "multipart/form-data; boundary=XyZ";
    const Seen whole = read(type, body, {});
    const Seen split = read(type, body, pieces);
    // Data may be reported in other pieces, never other bytes; a failure is a failure either way.
    if (whole.ok != split.ok ||
        (whole.ok && (whole.events != split.events || whole.complete != split.complete)))
        std::abort();
    return 0;
}
