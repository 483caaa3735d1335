#include "ModalDialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace arm::client {
namespace {

std::vector<QPointer<QDialog>>& running() {
    static std::vector<QPointer<QDialog>> dialogs;
    return dialogs;
}

std::function<void()>& waiting() {
    static std::function<void()> then;
    return then;
}

}  // namespace

int execModal(QDialog& dialog) {
    running().emplace_back(&dialog);
    const int result = dialog.exec();
    running().pop_back();
    // The outermost loop has returned: what waited for it runs once the handler that opened
    // the dialog has returned too.
    if (running().empty() && waiting())
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (auto then = std::exchange(waiting(), {})) then();
        });
    return result;
}

void afterModalDialogs(std::function<void()> then) {
    if (running().empty()) {
        waiting() = {};
        then();
        return;
    }
    waiting() = std::move(then);
    for (auto it = running().rbegin(); it != running().rend(); ++it)
        if (*it) (*it)->reject();
}

void cancelAfterModalDialogs() {
    waiting() = {};
}

}  // namespace arm::client
