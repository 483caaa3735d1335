#include "Shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QUrl>

namespace arm::client {
namespace {

bool recordingShell = false;
QStringList opened;
QStringList nextNames;
QStringList nextFilters;

QString nextName() {
    if (nextNames.isEmpty()) return {};
    nextFilters.removeFirst();
    return nextNames.takeFirst();
}

}  // namespace

void Shell::openUrl(const QString& url) {
    if (recordingShell) {
        opened.append(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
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
                            const QString& filter, QString* chosenFilter) {
    if (!recordingShell)
        return QFileDialog::getSaveFileName(parent, caption, name, filter, chosenFilter);
    if (chosenFilter != nullptr) {
        const QString chosen = nextFilters.value(0);
        *chosenFilter = chosen.isEmpty() ? filter.section(";;", 0, 0) : chosen;
    }
    return nextName();
}

void Shell::setRecording(bool on) {
    recordingShell = on;
    opened.clear();
    nextNames.clear();
    nextFilters.clear();
}

QStringList Shell::takeOpened() {
    QStringList out;
    out.swap(opened);
    return out;
}

void Shell::setNextFileName(const QString& name, const QString& chosenFilter) {
    nextNames.append(name);
    nextFilters.append(chosenFilter);
}

}  // namespace arm::client
