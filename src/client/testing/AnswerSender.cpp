#include "AnswerSender.h"

#include "RetryPause.h"

#include "data/HttpTransfer.h"
#include "data/RemoteConnection.h"

namespace arm::client {

AnswerSender::AnswerSender(AnswerJournal& journal, const RemoteConnection& connection,
                           std::function<bool()> sessionIsThePupils, QObject* parent)
    : QObject(parent),
      journal_(journal),
      connection_(connection),
      sessionIsThePupils_(std::move(sessionIsThePupils)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &AnswerSender::wake);
}

AnswerSender::~AnswerSender() = default;

void AnswerSender::wake() {
    if (busy_ || waitsForLogin_) return;
    retry_.stop();
    if (!sessionIsThePupils_()) {
        waitsForLogin_ = true;
        emit changed();
        return;
    }
    const auto request = journal_.next();
    if (!request) {
        emit changed();
        return;
    }
    busy_ = true;
    sending_ = connection_.postLater("execute", *request,
                                     [this](const nlohmann::json&, std::exception_ptr failed) {
                                         // Not inside the transfer's own signal.
                                         QTimer::singleShot(0, this, [this, failed] {
                                             sending_.reset();
                                             finish(deliveryOf(failed));
                                         });
                                     });
}

void AnswerSender::resume() {
    waitsForLogin_ = false;
    wake();
}

void AnswerSender::finish(const Delivery& delivery) {
    busy_ = false;
    journal_.apply(delivery);
    switch (delivery.kind) {
        case Delivery::Transient:
            offline_ = true;
            ++failures_;
            retry_.start(retryPauseMs(failures_, delivery.retryAfterSeconds));
            emit changed();
            return;
        case Delivery::SessionLost:
            waitsForLogin_ = true;
            emit changed();
            emit sessionLost(delivery.words);
            return;
        case Delivery::Refused:
            emit changed();
            emit refused(delivery.words, delivery.endsRun);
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
    wake();
}

}  // namespace arm::client
