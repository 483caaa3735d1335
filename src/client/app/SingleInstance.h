#pragma once
// One copy of the program per OS user: two copies would run one pupil's test on one journal. The
// first start holds a lock in the user's data folder and listens for later starts; a later
// start asks it to raise its window and leaves.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>

namespace arm::client {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    SingleInstance();
    enum class Claim {
        Claimed,  // no other copy runs for this OS user: this one goes on
        Raised,   // one does, and has been asked to raise its window
        Stuck,    // one holds the lock but does not answer
    };
    Claim claim();

  signals:
    void raiseRequested();

  private:
    bool reachFirst() const;  // true when a copy answered and was asked to raise its window
    void listen();
    QString name_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace arm::client
