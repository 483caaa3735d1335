#pragma once
// Sends a run's journal in the background while the pupil goes on: one request at a time, in the
// journal's order, without waiting for it; a try that found no server (or a busy one) is
// repeated after a growing pause, or when the server's Retry-After says.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "AnswerJournal.h"

namespace arm::client {

class HttpTransfer;

class AnswerSender : public QObject {
    Q_OBJECT
  public:
    // Both outlive the sender; each try takes the connection as it is then (a login in between
    // gives the next try the new session). Nothing is sent while `sessionIsThePupils` is false
    // (another pupil, or nobody, logged in): the answers wait for their pupil's login.
    AnswerSender(AnswerJournal& journal, const RemoteConnection& connection,
                 std::function<bool()> sessionIsThePupils, QObject* parent = nullptr);
    // A request on its way is given up.
    ~AnswerSender() override;

    // The journal has more to send: sends now unless a try is on its way or a login is awaited.
    void wake();
    // The login asked for by sessionLost() took place: sending goes on.
    void resume();

    bool offline() const { return offline_; }  // the last try reached no server
    bool waitsForLogin() const { return waitsForLogin_; }
    bool busy() const { return busy_ || retry_.isActive(); }

  signals:
    void changed();   // counts or the link's state
    void linkBack();  // a try succeeded after tries that failed
    void sessionLost(const QString& words);
    // An answer refused for good: this answer alone, or (endsRun) the whole run.
    void refused(const QString& words, bool endsRun);

  private:
    void finish(const Delivery& delivery);

    AnswerJournal& journal_;
    const RemoteConnection& connection_;
    std::function<bool()> sessionIsThePupils_;
    std::unique_ptr<HttpTransfer> sending_;
    QTimer retry_;
    bool busy_ = false;
    bool offline_ = false;
    bool waitsForLogin_ = false;
    int failures_ = 0;
};

}  // namespace arm::client
