#pragma once
// What the workstation hands to the desktop: addresses and documents opened in the default
// program, other programs started, files chosen in dialogs. Tests record instead.
#include <QString>
#include <QStringList>

class QWidget;

namespace arm::client {

class Shell {
  public:
    static void openUrl(const QString& url);
    // Starts a program and does not wait for it; false when it could not be started. On
    // Windows the shell's "open" starts it (found in the working directory or on the search
    // path), owned by `owner`, the arguments joined by single spaces as they are, unquoted.
    static bool startProcess(const QString& program, const QStringList& arguments,
                             QWidget* owner = nullptr);
    static QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
    // chosenFilter, when given, receives the file type chosen in the dialog (an entry of filter).
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& name,
                                const QString& filter, QString* chosenFilter = nullptr);

    static void setRecording(bool on);
    static QStringList takeOpened();  // URLs and "program arguments" lines
    // The next dialog's answer; empty: the dialog is cancelled. chosenFilter: the file type
    // chosen, by default the first of the dialog's list.
    static void setNextFileName(const QString& name, const QString& chosenFilter = {});
};

}  // namespace arm::client
