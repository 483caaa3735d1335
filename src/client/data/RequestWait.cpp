#include "RequestWait.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace arm::client {
namespace {

std::function<void(const QString&)>& statusShower() {
    static std::function<void(const QString&)> shower;
    return shower;
}

int depth = 0;  // waits in progress on the window's thread (a timer may start one inside another)

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

// Drops user input to the windows that were on the screen when the wait began, so that a second
// click never sends twice. A window that opens during the wait (a message, the login asked for
// by the server, the offer to give the wait up) is a new modal step and takes its input.
class InputHold : public QObject {
  public:
    InputHold() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) held_.append(w);
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!isUserInput(event->type())) return false;
        QWidget* widget = qobject_cast<QWidget*>(target);
        for (const QPointer<QWidget>& w : held_) {
            if (w == nullptr) continue;
            // Input from the screen reaches a native window before its widgets.
            if (target == w->windowHandle() || (widget != nullptr && widget->window() == w))
                return true;
        }
        return false;
    }

  private:
    QList<QPointer<QWidget>> held_;
};

std::vector<std::function<void()>>& afterWaits() {
    static std::vector<std::function<void()>> pending;
    return pending;
}

constexpr qint64 kShowAfterMs = 300;
constexpr qint64 kOfferGiveUpAfterMs = 10000;

}  // namespace

void RequestWait::setStatusShower(std::function<void(const QString&)> shower) {
    statusShower() = std::move(shower);
}

bool RequestWait::waiting() {
    return depth > 0;
}

void RequestWait::afterWaits(std::function<void()> then) {
    if (depth == 0) {
        then();
        return;
    }
    arm::client::afterWaits().push_back(std::move(then));
}

// The wait itself, on the window's thread: `begin` starts the work, which quits the loop when it
// is done (`isDone` says whether it is).
void RequestWait::hold(const std::function<void(QEventLoop&)>& begin,
                       const std::function<bool()>& isDone, std::atomic<bool>* giveUp) {
    ++depth;
    QEventLoop loop;
    InputHold hold;
    begin(loop);
    QElapsedTimer elapsed;
    elapsed.start();
    bool shown = false;
    QPointer<QMessageBox> offer;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 ms = elapsed.elapsed();
        if (ms < kShowAfterMs || isDone()) return;
        if (!shown) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            shown = true;
        }
        if (statusShower()) statusShower()(QString("Ожидание ответа сервера… %1 с").arg(ms / 1000));
        if (giveUp != nullptr && offer.isNull() && ms >= kOfferGiveUpAfterMs && !*giveUp) {
            offer = new QMessageBox(QMessageBox::Warning, "Ожидание ответа сервера",
                                    "Сервер долго не отвечает. Можно подождать ещё или отменить "
                                    "запрос.",
                                    QMessageBox::NoButton, QApplication::activeWindow());
            offer->setObjectName("RequestWaitOffer");
            QPushButton* cancel = offer->addButton("Отменить запрос", QMessageBox::RejectRole);
            offer->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(cancel, &QPushButton::clicked, [giveUp] { *giveUp = true; });
            // However the offer is closed (its button, Esc, the window's close box), the
            // request is given up: it does not come back.
            QObject::connect(offer, &QDialog::finished, [giveUp, &isDone] {
                if (!isDone()) *giveUp = true;
            });
            offer->setWindowModality(Qt::ApplicationModal);
            offer->show();
        }
    });
    timer.start();
    if (!isDone()) loop.exec();
    timer.stop();
    if (!offer.isNull()) {
        offer->disconnect();
        offer->close();
    }
    if (shown) QApplication::restoreOverrideCursor();
    if (shown && statusShower()) statusShower()(QString());
    if (--depth == 0 && !arm::client::afterWaits().empty())
        // Once the handler that waited has gone on: a close asked for meanwhile, say.
        QTimer::singleShot(0, qApp, [] {
            for (auto& then : std::exchange(arm::client::afterWaits(), {})) then();
        });
}

namespace {

bool onTheWindowsThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

void RequestWait::run(const std::function<void()>& work, std::atomic<bool>* giveUp) {
    if (!onTheWindowsThread()) {
        work();  // no windows to keep alive
        return;
    }
    std::exception_ptr failed;
    std::atomic<bool> finished = false;
    std::thread worker;
    hold(
        [&](QEventLoop& loop) {
            worker = std::thread([&] {
                try {
                    work();
                } catch (...) {
                    failed = std::current_exception();
                }
                finished = true;
                QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
            });
        },
        [&] { return finished.load(); }, giveUp);
    worker.join();
    if (failed) std::rethrow_exception(failed);
}

void RequestWait::waitFor(QNetworkReply& reply, std::atomic<bool>* giveUp) {
    if (!onTheWindowsThread()) {
        QEventLoop loop;
        QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply.isFinished()) loop.exec();
        return;
    }
    hold(
        [&](QEventLoop& loop) {
            QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        },
        [&] { return reply.isFinished(); }, giveUp);
}

}  // namespace arm::client
