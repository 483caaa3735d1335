/*
 * Drives the journal's requests one after another without blocking the window. wake() takes the
 * next request and sends it on a worker thread; the outcome returns through the event queue to
 * finish(), which updates the journal and either wakes again, starts the retry timer or waits for
 * resume() after a login. The journal and the flags belong to the window's thread; the worker has
 * copies of the request and the connection and shares only leaving_.
 */
#include "AnswerSender.h"

#include <algorithm>

#include "data/RemoteConnection.h"

namespace arm::client {

namespace {

// 1, 2, 4, 8, 16 s, then every 30 s.
int pauseAfter(int failures) {
    // The inner limit keeps the shift at 5 or less however long the link is down: the sixth
    // failure gives 32, cut to 30. The count must be at least 1.
    return std::min(30, 1 << std::min(failures - 1, 5));
}

}  // namespace

AnswerSender::AnswerSender(AnswerJournal& journal, const RemoteConnection& connection,
                           QObject* parent)
    : QObject(parent), journal_(journal), connection_(connection) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &AnswerSender::wake);
}

AnswerSender::~AnswerSender() {
    // Set before the join, so that deliver() ends early instead of holding up the closing window.
    // The join itself is needed because the worker uses this object.
    leaving_ = true;
    if (worker_.joinable()) worker_.join();
}

void AnswerSender::wake() {
    if (busy_ || waitsForLogin_) return;
    // A wake during the pause, after a new answer for instance, tries at once instead of waiting
    // for the timer.
    retry_.stop();
    const auto request = journal_.next();
    if (!request) {
        emit changed();
        return;
    }
    busy_ = true;
    // busy_ was false, so the previous worker has already handed over its result and the join is
    // brief. It cannot be left out: assigning to a joinable std::thread ends the program.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, connection = connection_, request = *request] {
        const Delivery delivery = deliver(connection, request, &leaving_);
        // Queued to the window's thread; dropped if the sender is gone by then.
        QMetaObject::invokeMethod(
            this, [this, delivery] { finish(delivery); }, Qt::QueuedConnection);
    });
}

void AnswerSender::resume() {
    waitsForLogin_ = false;
    wake();
}

void AnswerSender::finish(const Delivery& delivery) {
    // Cleared first, as wake() at the end would otherwise return at once.
    busy_ = false;
    journal_.apply(delivery);
    switch (delivery.kind) {
        case Delivery::Transient:
            offline_ = true;
            lastFailure_ = delivery.words;
            ++failures_;
            // The server's wish wins over the growing pause but is held to 300 s: a wish of 900 s
            // becomes 300000 ms.
            retry_.start(1000 * (delivery.retryAfterSeconds > 0
                                     ? static_cast<int>(std::min(delivery.retryAfterSeconds, 300L))
                                     : pauseAfter(failures_)));
            emit changed();
            return;
        case Delivery::SessionLost:
            // Holds back wake() until resume(); the request is still unsent in the journal and
            // goes again with the new session.
            waitsForLogin_ = true;
            emit changed();
            emit sessionLost(delivery.words);
            return;
        case Delivery::Refused:
            emit changed();
            emit refused(delivery.words);
            break;
        case Delivery::Stored:
        case Delivery::AlreadyStored:
            failures_ = 0;
            if (offline_) {
                offline_ = false;
                emit linkBack();
            }
            break;
    }
    // Goes straight on to the next request; when there is none, wake() only emits changed().
    wake();
}

}  // namespace arm::client
