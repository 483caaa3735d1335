#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace arm::client {

namespace {

QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// How long a later start tries to reach the first copy, which may be starting itself.
constexpr int kReachMs = 5000;

}  // namespace

SingleInstance::SingleInstance()
    // The data folder is the OS user's own: its hash names the listener of this user's copy.
    : name_("arm-participant-" +
            QCryptographicHash::hash(dataFolder().toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16)),
      lock_((QDir().mkpath(dataFolder()), dataFolder() + "/arm-participant.lock")) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* later = server_.nextPendingConnection()) {
            connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
            emit raiseRequested();
            later->disconnectFromServer();
        }
    });
}

bool SingleInstance::reachFirst() const {
    QLocalSocket first;
    first.connectToServer(name_);
    if (!first.waitForConnected(300)) return false;
    first.waitForDisconnected(1000);
    return true;
}

void SingleInstance::listen() {
    QLocalServer::removeServer(name_);  // a socket left by a crashed copy
    if (!server_.listen(name_))
        qWarning("arm-participant: later starts cannot reach this copy: %s",
                 qPrintable(server_.errorString()));
}

SingleInstance::Claim SingleInstance::claim() {
    const QDeadlineTimer deadline(kReachMs);
    do {
        // A copy that crashed left a lock of a process that is gone: QLockFile takes it over.
        // Two starts that race for such a lock may both lose it once: the one that finds nobody
        // answering tries again.
        if (lock_.tryLock(0)) {
            listen();
            return Claim::Claimed;
        }
        if (reachFirst()) return Claim::Raised;
        // The data folder cannot hold the lock (a full disk, a folder that is not writable):
        // the program runs all the same, and its journal tells the pupil what cannot be kept.
        if (lock_.error() != QLockFile::LockFailedError) {
            qWarning(
                "arm-participant: cannot write the lock %s: one copy per user is not "
                "guarded",
                qPrintable(lock_.fileName()));
            listen();
            return Claim::Claimed;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    qWarning("arm-participant: another copy runs for this user but does not answer");
    return Claim::Stuck;
}

}  // namespace arm::client
