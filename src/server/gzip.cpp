#include "gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace arm::server {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool refused(std::string_view parameters) {
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const std::size_t end = parameters.find(';', at);
        std::string_view p =
            trimmed(parameters.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? end : end + 1;
        if (p.size() < 2 || (p[0] | 0x20) != 'q' || p[1] != '=') continue;
        p.remove_prefix(2);
        return p.find_first_not_of("0.") == std::string_view::npos && !p.empty();
    }
    return false;
}

}  // namespace

bool acceptsGzip(std::string_view header) {
    bool any = false;  // "*" stands for gzip unless gzip is named apart
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const std::size_t end = header.find(',', at);
        const std::string_view item =
            header.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? end : end + 1;
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = trimmed(item.substr(0, semicolon));
        const bool taken =
            semicolon == std::string_view::npos || !refused(item.substr(semicolon + 1));
        if (sameLetters(coding, "gzip") || sameLetters(coding, "x-gzip")) return taken;
        if (coding == "*") any = taken;
    }
    return any;
}

std::string gzipped(std::string_view text, int level) {
    z_stream stream{};
    // 15 window bits + 16: the gzip wrapper; 8: zlib's default memory level
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: cannot start");
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (done != Z_STREAM_END) throw std::runtime_error("gzip: the reply did not fit its bound");
    return out;
}

}  // namespace arm::server
