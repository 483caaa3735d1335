/*
 * Builds a modal box from a kind, a text and buttons and runs it through execModal, or, while
 * recording, stores the message and answers without a window. The flag, the queued answers and the
 * stored messages are shared by the whole program. setRecording empties both lists, so answers
 * have to be queued after it.
 */
#include "MessageBox.h"
#include "ui/ModalDialogs.h"

#include <QAbstractButton>
#include <QApplication>

namespace arm::client {
namespace {

bool recordingMessages = false;
QList<QMessageBox::StandardButton> answers;
QList<ShownMessage> shown;

// The dialogs show "\n\r" (line feed, carriage return) as one line break.
QString lineBreaks(QString text) {
    // A blank line survives both steps: "\r\n\r\n" becomes "\r\n\n" here and "\n\n" after the
    // next.
    text.replace("\n\r", "\n");
    text.replace("\r\n", "\n");
    return text;
}

}  // namespace

QMessageBox::StandardButton MessageBox::show(MessageKind kind, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    if (recordingMessages) {
        // The text is kept as passed, before its line breaks are changed.
        shown.append({kind, text, QApplication::overrideCursor() != nullptr});
        // Queued answers are used up in order and not compared with the buttons offered.
        if (!answers.isEmpty()) return answers.takeFirst();
        if (defaultButton != QMessageBox::NoButton) return defaultButton;
        return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title = "Информация";
    switch (kind) {
        case MessageKind::Error:
            icon = QMessageBox::Critical;
            title = "Ошибка";
            break;
        case MessageKind::Warning:
            icon = QMessageBox::Warning;
            title = "Предупреждение";
            break;
        case MessageKind::Confirmation:
            icon = QMessageBox::Question;
            title = "Подтверждение";
            break;
        case MessageKind::Information:
            break;
    }
    QMessageBox box(icon, title, lineBreaks(text), buttons, QApplication::activeWindow());
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
        // Esc or closing the window then gives the default answer too.
        box.setEscapeButton(defaultButton);
    }
    const std::pair<QMessageBox::StandardButton, const char*> russian[] = {
        {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    // button() gives null for a button this box lacks; OK keeps the caption Qt gives it.
    for (const auto& [button, caption] : russian)
        if (QAbstractButton* b = box.button(button)) b->setText(caption);
    return static_cast<QMessageBox::StandardButton>(execModal(box));
}

void MessageBox::setRecording(bool on) {
    recordingMessages = on;
    answers.clear();
    shown.clear();
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    answers.append(answer);
}

QList<ShownMessage> MessageBox::takeShown() {
    QList<ShownMessage> out;
    // The swap leaves the shared list empty, so a message is handed out once.
    out.swap(shown);
    return out;
}

}  // namespace arm::client
