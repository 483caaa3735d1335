/*
 * Looks up a request's headers and query parameters, decodes percent-escapes, and settles the race
 * between slow work and the listener waiting on it with a flag and a callback under one mutex.
 */
#include "message.h"

#include <cctype>

namespace arm::server {

// The reference points into `headers` or at a shared empty string, so it must not outlive the
// request or a change to its headers.
const std::string& Request::header(std::string_view name) const {
    static const std::string kNone;
    const auto sameName = [name](const std::string& lower) {
        if (lower.size() != name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(name[i])) != lower[i]) return false;
        return true;
    };
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (sameName(it->first)) return it->second;
    return kNone;
}

void Pending::whenDone(std::function<void()> resume) {
    {
        std::lock_guard lock(mutex_);
        if (!done_) {
            resume_ = std::move(resume);
            return;
        }
    }
    resume();
}

void Pending::done() {
    std::function<void()> resume;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        // Taken under the lock but run after it, so a callback that comes back to this object
        // cannot deadlock.
        resume = std::move(resume_);
    }
    if (resume) resume();
}

std::string Request::param(const std::string& name) const {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An incomplete or non-hex escape such as "%4" or "%zz" is copied as it stands; "%41"
        // becomes "A".
        if (c == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return out;
}

}  // namespace arm::server
