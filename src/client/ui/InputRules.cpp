#include "InputRules.h"

#include <QComboBox>

#include "ui/MessageBox.h"

namespace arm::client {
namespace {

QString textOf(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* box = qobject_cast<const QComboBox*>(control)) return box->currentText();
    return {};
}

bool isLatin(QChar c) {
    return rules::hasLatin(QString(c).toStdString());
}

}  // namespace

bool checkCyr(const QString& S) {
    return rules::hasLatin(S.toStdString());
}

bool isIntegerText(const QString& S) {
    return rules::isIntegerText(S.toStdString());
}

void CheckSymbol(QLineEdit* Edit, QAbstractButton* save, SaveRule rule, const QCheckBox* consent) {
    const QString text = Edit->text();
    const bool marked = !text.isEmpty() && isLatin(text.back());
    Edit->setProperty("marked", marked);
    Edit->setStyleSheet(marked ? "QLineEdit { background: #FF0000; color: white; }" : "");
    const bool consentTicked = consent != nullptr && consent->isChecked();
    if (marked) {
        save->setEnabled(false);
    } else if (rule == SaveRule::FollowsConsent) {
        save->setEnabled(consentTicked);
    } else {
        save->setEnabled(!text.isEmpty());
    }
}

bool isMarked(const QLineEdit* Edit) {
    return Edit->property("marked").toBool();
}

bool checkParams(const std::vector<Check>& checks, const QMap<QString, QWidget*>& fields) {
    const Check* failed = rules::firstFailure(checks, [&](const char* field, std::string& text) {
        text = textOf(fields.value(field)).toStdString();
        return true;
    });
    if (failed == nullptr) return true;
    MessageBox::error(failed->message);
    if (QWidget* control = fields.value(failed->field)) control->setFocus();
    return false;
}

bool mayClose(int result, const std::function<bool()>& checks) {
    return result == 0 /* rejected */ || checks();
}

}  // namespace arm::client
