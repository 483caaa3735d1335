#include "multipart.h"

#include <algorithm>
#include <cctype>

namespace arm::server {
namespace {

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of `key=` in a header's parameters, quoted or not.
std::string parameter(const std::string& header, const std::string& key) {
    // Searched in lower case but cut from the original, so the value keeps its case; both have the
    // same length, so offsets agree.
    const std::string low = lower(header);
    std::size_t at = 0;
    while ((at = low.find(key + "=", at)) != std::string::npos) {
        // The key must start a parameter: looking for `name=` also hits the tail of `filename=`,
        // where the letter before it is "e", and the search goes on.
        if (at == 0 || low[at - 1] == ';' || low[at - 1] == ' ') break;
        at += key.size();
    }
    if (at == std::string::npos) return {};
    at += key.size() + 1;
    if (at < header.size() && header[at] == '"') {
        const auto end = header.find('"', at + 1);
        return end == std::string::npos ? std::string() : header.substr(at + 1, end - at - 1);
    }
    const auto end = header.find_first_of("; ", at);
    return header.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

MultipartReader::MultipartReader(const std::string& contentType, PartStart start, PartData data)
    : start_(std::move(start)), data_(std::move(data)) {
    if (lower(contentType).rfind("multipart/form-data", 0) != 0) return;
    boundary_ = parameter(contentType, "boundary");
    // Clearing an overlong boundary makes feed() refuse the body, just as when there is none.
    if (boundary_.size() > 200) boundary_.clear();
    delimiter_ = "\r\n--" + boundary_;
    // The first delimiter may open the body, with no line break before it.
    pending_ = "\r\n";
}

bool MultipartReader::feed(const char* data, std::size_t size) {
    if (boundary_.empty() || state_ == State::Broken) return false;
    if (state_ == State::Done) return true;  // the epilogue is ignored
    pending_.append(data, size);
    // One piece may hold several parts, so the steps go on until one lacks bytes or the body ends.
    while (step()) {
    }
    return state_ != State::Broken;
}

// One move of the state machine; false when it needs more bytes (or has ended).
bool MultipartReader::step() {
    switch (state_) {
        case State::Preamble: {
            const auto at = pending_.find(delimiter_);
            if (at == std::string::npos) {
                if (pending_.size() > delimiter_.size())
                    pending_.erase(0, pending_.size() - delimiter_.size());
                return false;
            }
            pending_.erase(0, at + delimiter_.size());
            state_ = State::AfterDelimiter;
            return true;
        }
        case State::AfterDelimiter:
            if (pending_.size() < 2) return false;
            if (pending_.compare(0, 2, "--") == 0) {
                state_ = State::Done;
                return false;
            }
            if (pending_.compare(0, 2, "\r\n") != 0) {
                state_ = State::Broken;
                return false;
            }
            pending_.erase(0, 2);
            state_ = State::Headers;
            return true;
        case State::Headers: {
            // A part's head is at most 16 KiB however the body arrives.
            constexpr std::size_t kMaxHead = 16 * 1024;
            const auto end = pending_.find("\r\n\r\n");
            if (end == std::string::npos || end > kMaxHead) {
                // (Without the end yet, it may still come within the limit: 3 bytes of it.)
                if (end != std::string::npos || pending_.size() > kMaxHead + 3)
                    state_ = State::Broken;
                return false;
            }
            std::string name, filename;
            std::size_t line = 0;
            while (line < end) {
                const auto next = std::min(pending_.find("\r\n", line), end);
                const std::string header = pending_.substr(line, next - line);
                if (lower(header).rfind("content-disposition:", 0) == 0) {
                    name = parameter(header, "name");
                    filename = parameter(header, "filename");
                }
                line = next + 2;
            }
            pending_.erase(0, end + 4);
            start_(name, filename);
            state_ = State::Data;
            return true;
        }
        case State::Data: {
            const auto at = pending_.find(delimiter_);
            if (at == std::string::npos) {
                // Everything but a tail that may be the start of the delimiter.
                if (pending_.size() > delimiter_.size()) {
                    const auto safe = pending_.size() - delimiter_.size();
                    data_(pending_.data(), safe);
                    pending_.erase(0, safe);
                }
                return false;
            }
            if (at > 0) data_(pending_.data(), at);
            pending_.erase(0, at + delimiter_.size());
            state_ = State::AfterDelimiter;
            return true;
        }
        case State::Done:
        case State::Broken:
            return false;
    }
    return false;
}

}  // namespace arm::server
