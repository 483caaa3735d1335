#pragma once
// The local list of logins used on this computer, "logins.txt" in the working directory:
// one login per line, lines ended by CR LF, UTF-8 without a byte-order mark. Nothing ever
// removes a line.
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace arm::client {

inline constexpr const char* kLoginsFile = "logins.txt";

bool loginsFileExists();
QStringList readLogins();
// True when the file exists and one of its lines equals the login exactly.
bool existsLoginInList(const QString& login);
// Replaces the file with the given lines in their order.
void writeLogins(const QStringList& logins);
// Appends one line, creating the file when it is missing.
void appendLoginInList(const QString& login);

// Case-insensitive order of the login box's list.
void sortLogins(QStringList& logins);

// A login box's list replaced by the file's lines, sorted, when the file exists; the typed text
// stays. Adds one login in its sorted place.
void loadLoginsInto(QComboBox* box);
void addLoginTo(QComboBox* box, const QString& login);
QStringList loginsOf(const QComboBox* box);
// The editable login box of the login and recovery dialogs.
QComboBox* makeLoginBox(QWidget* parent);

}  // namespace arm::client
