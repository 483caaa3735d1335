#pragma once
// Message dialogs of the workstation. Tests switch them to recording: nothing is shown, each
// message is kept with its kind, and the next answer can be set beforehand.
#include <QList>
#include <QMessageBox>
#include <QString>

namespace arm::client {

enum class MessageKind { Error, Information, Warning, Confirmation };

struct ShownMessage {
    MessageKind kind;
    QString text;
    bool busyCursor = false;  // the wait cursor was over the windows while it was shown
};

class MessageBox {
  public:
    // Shows a modal message with the given buttons (OK by default) and returns the answer.
    // While recording, the answer set beforehand, else the default button, else OK or Yes.
    static QMessageBox::StandardButton show(
        MessageKind kind, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static void error(const QString& text) { show(MessageKind::Error, text); }
    static void information(const QString& text) { show(MessageKind::Information, text); }
    static void warning(const QString& text) { show(MessageKind::Warning, text); }

    static void setRecording(bool on);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static QList<ShownMessage> takeShown();
};

}  // namespace arm::client
