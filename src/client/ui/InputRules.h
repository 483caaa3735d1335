#pragma once
// The input rules of the windows in which a pupil types personal data: the Latin-letter and
// integer tests, the live marking of name fields, and each window's ordered checks as data.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "core/input_rules.h"

namespace arm::client {

// Rule 1: the text holds at least one of the 52 Latin letters.
bool checkCyr(const QString& S);
// Rule 4: after leading spaces, an optional sign and digits only.
bool isIntegerText(const QString& S);

// Rule 2, the live marking: the field is marked (white on red) exactly when its last character
// is a Latin letter, which also disables the save button; otherwise the window's rule decides.
enum class SaveRule {
    FollowsConsent,     // registration: enabled exactly when the consent box is ticked
    EnabledUnlessEmpty  // general data and mentor: enabled, but disabled by an empty text
};
void CheckSymbol(QLineEdit* Edit, QAbstractButton* save, SaveRule rule,
                 const QCheckBox* consent = nullptr);
bool isMarked(const QLineEdit* Edit);

// The windows' ordered checks, the same lists the server applies (core/input_rules.h).
using rules::additionalDataChecks;
using rules::Check;
using rules::classOfStudyChecks;
using rules::generalDataChecks;
using rules::mentorChecks;
using rules::participationClassChecks;
using rules::registrationChecks;
using rules::TextRead;

// Rule 3: the first failing check in list order shows its message and takes the focus; the
// result is true when none failed. fields maps each field name to its control.
bool checkParams(const std::vector<Check>& checks, const QMap<QString, QWidget*>& fields);

// Rule 5: cancel always closes; any other result closes only when the checks pass.
bool mayClose(int result, const std::function<bool()>& checks);

}  // namespace arm::client
