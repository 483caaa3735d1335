#pragma once
// The one place where a failed request ends an event handler: the error dialog shows the
// error's text, the rest of the handler does not run, and the program goes on. A session the
// server has ended goes to the handler the main window sets instead.
#include <QApplication>

#include <functional>

namespace arm::client {

void runGuarded(const std::function<void()>& handler);

// What happens when a request finds the session ended (text: the server's words).
void setSessionEndedHandler(std::function<void(const QString& text)> handler);

// Also catches what escapes a handler that was not wrapped.
class Application : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace arm::client
