#include "shared_replies.h"

#include "gzip.h"

namespace arm::server {

SharedReplies::SharedReplies(unsigned seconds, std::size_t capacity)
    : life_(std::chrono::seconds(seconds)), capacity_(capacity) {}

std::shared_ptr<const SharedReply> SharedReplies::get(const std::string& key,
                                                      const std::function<std::string()>& make) {
    if (life_ == Clock::duration::zero()) return keep({}, make());
    {
        std::lock_guard lock(mutex_);
        const auto it = kept_.find(key);
        if (it != kept_.end()) {
            if (Clock::now() - it->second.made < life_ || it->second.remaking)
                return it->second.reply;
            it->second.remaking = true;
        }
    }
    std::string plain;
    try {
        plain = make();
    } catch (...) {
        std::lock_guard lock(mutex_);
        const auto it = kept_.find(key);
        if (it != kept_.end()) it->second.remaking = false;
        throw;
    }
    return keep(key, std::move(plain));
}

std::shared_ptr<const SharedReply> SharedReplies::keep(const std::string& key, std::string plain) {
    auto reply = std::make_shared<SharedReply>();
    if (key.empty()) {  // not kept: the caller compresses it as any other reply, if at all
        reply->plain = std::move(plain);
        return reply;
    }
    reply->gzipped = gzipped(plain, 6);
    reply->plain = std::move(plain);
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (kept_.size() >= capacity_ && kept_.find(key) == kept_.end()) {
        // Full (a client asking for many lists that do not exist): the old ones go, and when
        // none is old the reply is given without being kept.
        std::erase_if(kept_, [&](const auto& item) {
            return !item.second.remaking && now - item.second.made >= life_;
        });
        if (kept_.size() >= capacity_) return reply;
    }
    kept_[key] = Kept{reply, now, false};
    return reply;
}

}  // namespace arm::server
