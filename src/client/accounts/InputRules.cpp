#include "InputRules.h"

#include <QComboBox>
#include <QRegularExpression>

#include "ui/MessageBox.h"

namespace arm::client {
namespace {

bool isLatin(QChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A null control, or one of another class, reads as empty text.
QString textOf(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* box = qobject_cast<const QComboBox*>(control)) return box->currentText();
    return {};
}

bool empty(const QString& s) {
    return s.isEmpty();
}

// The conversion of a class box's text; a text that is no number fails too.
bool classOutOfRange(const QString& s) {
    bool ok = false;
    const int n = s.toInt(&ok);
    return !ok || n > 11 || n < 1;
}

}  // namespace

bool checkCyr(const QString& S) {
    for (QChar c : S)
        if (isLatin(c)) return true;
    return false;
}

bool isIntegerText(const QString& S) {
    static const QRegularExpression integer("^[+-]?[0-9]+$");
    QString text = S;
    while (text.startsWith(' ')) text.remove(0, 1);
    return integer.match(text).hasMatch();
}

void CheckSymbol(QLineEdit* Edit, QAbstractButton* save, SaveRule rule, const QCheckBox* consent) {
    const QString text = Edit->text();
    // Only the last character counts, and the empty test must come first because back() needs a
    // character.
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
    bool result = true;
    for (const auto& check : checks) {
        QWidget* control = fields.value(check.field);
        QString text = textOf(control);
        if (check.read == TextRead::Trimmed) text = text.trimmed();
        if (check.read == TextRead::WithoutHyphens) text = text.remove('-').trimmed();
        if (!check.fails(text) || !result) continue;
        MessageBox::error(check.message);
        if (control != nullptr) control->setFocus();
        result = false;
    }
    return result;
}

bool mayClose(int result, const std::function<bool()>& checks) {
    // On 0 the checks are not even called, so cancelling shows no message.
    return result == 0 /* rejected */ || checks();
}

const std::vector<Check>& registrationChecks() {
    static const std::vector<Check> checks = {
        {"surname", empty, "Не введена фамилия"},
        {"surname", checkCyr, "В фамилии используются недопустимые символы"},
        {"name", empty, "Не введено имя"},
        {"name", checkCyr, "В имени используются недопустимые символы"},
        {"patronymic", empty, "Не введено отчество"},
        {"patronymic", checkCyr, "В отчестве используются недопустимые символы"},
        {"login", empty, "Не введен логин (E-Mail)"},
        {"password", empty, "Не введен пароль"},
        {"login", [](const QString& s) { return !s.contains('@') || !s.contains('.'); },
         "Введенный логин не является электронным адресом почты", TextRead::AsTyped},
    };
    return checks;
}

const std::vector<Check>& generalDataChecks() {
    static const std::vector<Check> checks(registrationChecks().begin(),
                                           registrationChecks().begin() + 6);
    return checks;
}

const std::vector<Check>& additionalDataChecks() {
    static const std::vector<Check> checks = {
        {"citizenship", empty, "Не указано гражанство"},
        {"citizenship", checkCyr, "Поле гражданство содержит недопустимые символы"},
        {"gender", empty, "Не выбрана гендерная принадлежность (пол)"},
        {"gender", checkCyr, "Поле выбора пола содержатся недопустимые символы"},
        {"classStudy", empty, "Не указан класс обучения"},
        {"classStudy", checkCyr, "Поле класс обучения содержит недопустимые символы"},
        {"snils", empty, "Не введен СНИЛС", TextRead::WithoutHyphens},
        {"seriesDoc", checkCyr, "В поле серия документа используются недопустимые символы"},
        {"issued", checkCyr,
         "В поле организации выдавшей документ используются недопустимые символы"},
        {"ovz", empty, "Не указано наличие ОВЗ"},
        {"ovz", checkCyr, "Поле наличие ОВЗ содержит недопустимые символы"},
    };
    return checks;
}

const std::vector<Check>& classOfStudyChecks() {
    static const std::vector<Check> checks = {
        {"classStudy", empty, "Не указан класс обучения"},
        {"classStudy", checkCyr, "Поле класс обучения содержит недопустимые символы"},
        {"classStudy", classOutOfRange, "Значение класса обучения выходит за допустимые пределы",
         TextRead::AsTyped},
    };
    return checks;
}

const std::vector<Check>& mentorChecks() {
    static const std::vector<Check> checks = {
        {"surname", checkCyr, "В фамилии используются недопустимые символы"},
        {"name", checkCyr, "В имени используются недопустимые символы"},
        {"patronymic", checkCyr, "В отчестве используются недопустимые символы"},
        {"placeOfwork", checkCyr, "В поле места работы используются недопустимые символы"},
        {"postWork", checkCyr, "В поле должности используются недопустимые символы"},
    };
    return checks;
}

std::vector<Check> participationClassChecks(const std::function<int()>& classOfStudy) {
    return {
        {"classPart", [](const QString& s) { return !isIntegerText(s); },
         "Некорректно задан класс участия", TextRead::AsTyped},
        {"classPart", [](const QString& s) { return isIntegerText(s) && classOutOfRange(s); },
         "Значение класса участия выходит за допустимые пределы", TextRead::AsTyped},
        {"classPart",
         [classOfStudy](const QString& s) {
             return isIntegerText(s) && !classOutOfRange(s) && s.trimmed().toInt() < classOfStudy();
         },
         "Класс участия не может быть меньше класса обучения", TextRead::AsTyped},
    };
}

}  // namespace arm::client
