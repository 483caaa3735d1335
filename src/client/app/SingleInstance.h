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
    // True when no other copy runs for this OS user (this one now holds the lock); false when
    // one does, which has been asked to raise its window.
    bool claim();

  signals:
    void raiseRequested();

  private:
    QString name_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace arm::client
