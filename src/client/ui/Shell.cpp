#include "Shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QUrl>

#include "MessageBox.h"

namespace arm::client {
namespace {

bool recordingShell = false;
QStringList opened;
QStringList nextNames;

QString nextName() {
    return nextNames.isEmpty() ? QString() : nextNames.takeFirst();
}

}  // namespace

void Shell::openUrl(const QString& url) {
    if (recordingShell) {
        opened.append(url);
        return;
    }
    // With no browser (or no program for the document) the desktop says nothing on screen.
    if (!QDesktopServices::openUrl(QUrl(url)))
        MessageBox::error("Не удалось открыть документ: на компьютере не найдена программа для "
                          "его просмотра. Адрес документа:\n" +
                          url);
}

bool Shell::startProcess(const QString& program, const QStringList& arguments) {
    if (recordingShell) {
        opened.append(program + " " + arguments.join(' '));
        return true;
    }
    return QProcess::startDetached(program, arguments);
}

QString Shell::openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    if (recordingShell) return nextName();
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString Shell::saveFileName(QWidget* parent, const QString& caption, const QString& name,
                            const QString& filter) {
    if (recordingShell) return nextName();
    return QFileDialog::getSaveFileName(parent, caption, name, filter);
}

void Shell::setRecording(bool on) {
    recordingShell = on;
    opened.clear();
    nextNames.clear();
}

QStringList Shell::takeOpened() {
    QStringList out;
    out.swap(opened);
    return out;
}

void Shell::setNextFileName(const QString& name) {
    nextNames.append(name);
}

}  // namespace arm::client
