#include "ErrorHandling.h"

#include "MessageBox.h"
#include "data/RemoteConnection.h"

namespace arm::client {
namespace {

std::function<void(const QString&)>& sessionEndedHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

void report(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    if (dynamic_cast<const SessionEnded*>(&e) != nullptr && sessionEndedHandler()) {
        sessionEndedHandler()(text);
        return;
    }
    MessageBox::error(text);
}

}  // namespace

void setSessionEndedHandler(std::function<void(const QString& text)> handler) {
    sessionEndedHandler() = std::move(handler);
}

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        report(e);
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(e);
    }
    return false;
}

}  // namespace arm::client
