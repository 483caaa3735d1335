#include "deadline.h"

#include <boost/beast/core/error.hpp>

namespace arm::server {

Deadline::Deadline(Socket& socket) : socket_(socket) {}

Deadline::~Deadline() {
    if (timer_) {
        timer_->owner = nullptr;
        timer_->timer.cancel();
    }
}

void Deadline::expiresAfter(Clock::duration after) {
    // Set to 30s at 0s, then 60s at 10s: the timer still wakes at 30s, then is armed for 70s.
    at_ = Clock::now() + after;
    // A timer set for later is brought forward; one set for sooner moves on when it wakes.
    if (!timer_ || !timer_->armed || timer_->timer.expiry() > at_) arm(at_);
}

void Deadline::begin() {
    ++underWay_;
    if (at_ != Clock::time_point::max() && Clock::now() >= at_) cut();
}

boost::system::error_code Deadline::end(boost::system::error_code ec) {
    --underWay_;
    // An operation that succeeded despite the cut keeps its success.
    if (cut_ && ec) return boost::beast::error::timeout;
    return ec;
}

void Deadline::arm(Clock::time_point when) {
    if (!timer_)
        timer_ =
            std::make_shared<Timer>(Timer{boost::asio::steady_timer(socket_.get_executor()), this});
    timer_->armed = true;
    timer_->timer.expires_at(when);
    timer_->timer.async_wait([timer = timer_, when](boost::system::error_code ec) {
        Deadline* self = timer->owner;
        if (self == nullptr || timer->timer.expiry() != when) return;  // gone, or set again
        timer->armed = false;
        if (ec || self->at_ == Clock::time_point::max()) return;
        if (Clock::now() < self->at_) {
            self->arm(self->at_);
            return;
        }
        if (self->underWay_ > 0) self->cut();
    });
}

void Deadline::cut() {
    cut_ = true;
    boost::system::error_code ignored;
    socket_.close(ignored);
}

}  // namespace arm::server
