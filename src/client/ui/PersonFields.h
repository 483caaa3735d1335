#pragma once
// The fields of a pupil's own data that several windows share: the three name fields with their
// hints and grey prompts, the mobile number behind its mask, and the red marks of required fields.
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace arm::client {

// Surname, name and patronymic: at most 64 characters, hint and grey prompt of each.
QLineEdit* surnameField(QWidget* parent);
QLineEdit* nameField(QWidget* parent);
QLineEdit* patronymicField(QWidget* parent);

inline const char* const kPhoneLabel =
    "№ сотового телефона (На выбор:\nличный, родителей, законных представителей):";
// "(+7)" and ten digit places; a number left half typed is refused when the field is left.
QLineEdit* phoneField(QWidget* parent);
// The number as stored: "(+7)" and the ten places, a space for each one left empty.
QString phoneText(const QLineEdit* phone);

// Labelled fields one under another, the field column taking the room, a red "*" after each
// required one.
struct FieldRow {
    QString label;
    QWidget* field;
    bool required = false;
};
QGridLayout* fieldRows(QWidget* parent, const QList<FieldRow>& rows);

// An editable drop-down box of fixed entries (gender, class, disability) with its design-time
// text, length limit, hint and grey prompt.
QComboBox* entryBox(QWidget* parent, const char* name, const QStringList& entries, int maxLength,
                    const QString& text, const QString& hint, const QString& prompt);
// The classes "1" to "11".
QStringList classEntries();
// Position of the entry the box's text names; -1 when it names none.
int entryPosition(const QComboBox* box);
// Only a listed entry may be stored: a text that names none is refused with a message naming the
// field, and the box takes the focus.
bool refuseUnlisted(QComboBox* box, const QString& fieldName);

// A red "*" after a required field, and the note that explains it.
QLabel* requiredMark(QWidget* parent);
QHBoxLayout* requiredNote(QWidget* parent);

// Fields at least as wide as their longest grey prompt, so that every prompt reads whole.
void fitPrompts(const QList<QLineEdit*>& fields);

}  // namespace arm::client
