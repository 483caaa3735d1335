/*
 * Keeps the login file and the drop-down lists of the login boxes. The file is read whole on each
 * call, with nothing cached, and both ways of writing go through writeBytes. A box is refilled by
 * way of fill, which sorts the list; adding to a box does not touch the file, nor the reverse.
 */
#include "LoginsList.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>
#include <stdexcept>

namespace arm::client {
namespace {

void writeBytes(const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile file(kLoginsFile);
    // A failed open and a short write both throw. The mode has no Text flag, so the CR LF given by
    // callers is written unchanged.
    if (!file.open(mode) || file.write(bytes) != bytes.size())
        throw std::runtime_error("Не удалось записать файл " + std::string(kLoginsFile) + ": " +
                                 file.errorString().toStdString());
}

}  // namespace

bool loginsFileExists() {
    return QFileInfo::exists(kLoginsFile);
}

QStringList readLogins() {
    QFile file(kLoginsFile);
    // A missing or unreadable file counts as an empty list.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace("\r\n", "\n");
    QStringList lines = text.split('\n');
    // The final line end leaves an empty piece: "a\r\nb\r\n" splits into "a", "b" and "", and the
    // last is dropped. Empty lines further up stay.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool existsLoginInList(const QString& login) {
    return loginsFileExists() && readLogins().contains(login, Qt::CaseSensitive);
}

void writeLogins(const QStringList& logins) {
    QByteArray bytes;
    for (const QString& login : logins) bytes += login.toUtf8() + "\r\n";
    writeBytes(bytes, QIODevice::WriteOnly | QIODevice::Truncate);
}

void appendLoginInList(const QString& login) {
    QByteArray bytes;
    // A file whose last line has no line end gets one first.
    QFile existing(kLoginsFile);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray old = existing.readAll();
        if (!old.isEmpty() && !old.endsWith('\n')) bytes += "\r\n";
    }
    bytes += login.toUtf8() + "\r\n";
    writeBytes(bytes, QIODevice::WriteOnly | QIODevice::Append);
}

void sortLogins(QStringList& logins) {
    std::stable_sort(logins.begin(), logins.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Logins differing only in case are ordered by exact comparison, so their order does not
        // depend on the input.
        return c != 0 ? c < 0 : a < b;
    });
}

namespace {

void fill(QComboBox* box, QStringList logins) {
    // Clearing and refilling changes the edit text, so it is saved first and put back last.
    const QString typed = box->currentText();
    sortLogins(logins);
    box->clear();
    box->addItems(logins);
    box->setEditText(typed);
}

}  // namespace

void loadLoginsInto(QComboBox* box) {
    // Without a file the box keeps the items it has.
    if (loginsFileExists()) fill(box, readLogins());
}

void addLoginTo(QComboBox* box, const QString& login) {
    fill(box, loginsOf(box) << login);
}

QComboBox* makeLoginBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName("ComboBox1");
    // The line edit exists only once the box is editable, so this precedes the lineEdit() calls.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(128);
    box->lineEdit()->setPlaceholderText("Поля для ввода (выбора) логина");
    return box;
}

QStringList loginsOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out.append(box->itemText(i));
    return out;
}

}  // namespace arm::client
