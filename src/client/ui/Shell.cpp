#include "Shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs
// windows.h names MessageBoxW "MessageBox": our class of that name must keep its own.
#undef MessageBox
#endif

#include "MessageBox.h"

namespace arm::client {
namespace {

bool recordingShell = false;
QStringList opened;
QStringList nextNames;
QStringList nextFilters;

// Takes the oldest queued name and drops its filter with it; an empty queue reads as a cancelled
// dialog.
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
    // With no browser (or no program for the document) the desktop says nothing on screen.
    if (!QDesktopServices::openUrl(QUrl(url)))
        MessageBox::error(
            "Не удалось открыть документ: на компьютере не найдена программа для "
            "его просмотра. Адрес документа:\n" +
            url);
}

bool Shell::startProcess(const QString& program, const QStringList& arguments, QWidget* owner) {
    if (recordingShell) {
        // Nothing is started and success is reported; program "p" with arguments "a" and "b" is
        // noted as "p a b".
        opened.append(program + " " + arguments.join(' '));
        return true;
    }
#ifdef Q_OS_WIN
    const std::wstring file = program.toStdWString();
    const std::wstring parameters = arguments.join(' ').toStdWString();
    // winId() creates the native window if the widget has none yet.
    const HWND window = owner != nullptr ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    // Values above 32 mean started; the smaller ones are error codes.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(
               window, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL)) > 32;
#else
    Q_UNUSED(owner);
    // The arguments stay separate here, so one containing a space reaches the program whole.
    return QProcess::startDetached(program, arguments);
#endif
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
        // Read before nextName() removes it. value(0) gives an empty string for an empty queue,
        // and then the first entry is taken: "A (*.a);;B (*.b)" gives "A (*.a)".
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
    // The swap empties the record, so the next call returns only what was opened since.
    out.swap(opened);
    return out;
}

void Shell::setNextFileName(const QString& name, const QString& chosenFilter) {
    nextNames.append(name);
    nextFilters.append(chosenFilter);
}

}  // namespace arm::client
