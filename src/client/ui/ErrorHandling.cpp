/*
 * Exceptions caught in runGuarded or during event delivery go to one function, which offers them
 * to the installed handler and falls back to the message box.
 */
#include "ErrorHandling.h"

#include "MessageBox.h"

namespace arm::client {
namespace {

std::function<bool(const std::exception&)>& errorHandler() {
    static std::function<bool(const std::exception&)> handler;
    return handler;
}

void report(const std::exception& e) {
    // Tested before the call, since calling an empty std::function throws.
    if (errorHandler() && errorHandler()(e)) return;
    MessageBox::error(QString::fromUtf8(e.what()));
}

}  // namespace

void setErrorHandler(std::function<bool(const std::exception& error)> handler) {
    errorHandler() = std::move(handler);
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
    // Reached only after an exception: the event counts as unhandled.
    return false;
}

}  // namespace arm::client
