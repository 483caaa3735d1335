#include "ErrorHandling.h"

#include "MessageBox.h"

namespace arm::client {

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        MessageBox::error(QString::fromUtf8(e.what()));
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        MessageBox::error(QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace arm::client
