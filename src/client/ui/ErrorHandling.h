#pragma once
// The one place where a failed request ends an event handler: the error dialog shows the
// error's text, the rest of the handler does not run, and the program goes on. The main window
// may take some errors itself first (a session the server has ended).
#include <QApplication>

#include <functional>

namespace arm::client {

void runGuarded(const std::function<void()>& handler);

// A handler that sees every error before the dialog does and returns true when it dealt with it.
void setErrorHandler(std::function<bool(const std::exception& error)> handler);

// Also catches what escapes a handler that was not wrapped.
class Application : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace arm::client
