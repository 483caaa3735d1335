#include "PersonFields.h"

#include <algorithm>

#include "DialogParts.h"
#include "MessageBox.h"

namespace arm::client {
namespace {

const char* const kSurnameHint =
    "Введите свою фамилию на кириллице (русской раскладке клавиатуры). Латиница и цифры не "
    "допустимы. Разрешено использование дефиса";

}  // namespace

QLineEdit* surnameField(QWidget* parent) {
    return textField(parent, "Editsurname", 64, kSurnameHint,
                     "Введите свою фамилию на кириллице - русской раскладке клавиатуры");
}

QLineEdit* nameField(QWidget* parent) {
    return textField(parent, "Editname", 64,
                     "Введите своё имя на кириллице - русской раскладке клавиатуры. Латиница и "
                     "цифры не допустимы. Разрешено использование дефиса",
                     "Введите своё имя на кириллице - русской раскладке клавиатуры");
}

QLineEdit* patronymicField(QWidget* parent) {
    return textField(parent, "Editpatronymic", 64, kSurnameHint,
                     "Введите своё отчество на кириллице - русской раскладке клавиатуры");
}

QLineEdit* phoneField(QWidget* parent) {
    auto* phone = textField(parent, "EditPhone", 14,
                            "Введите номер телефона (10 последних цифр номера телефона)",
                            "10 последних цифр номера телефона");
    phone->setInputMask("(+7)0000000000;_");
    QObject::connect(phone, &QLineEdit::editingFinished, phone, [phone] {
        const QString digits = phoneText(phone).mid(4).trimmed();
        if (!digits.isEmpty() && digits.size() < 10) {
            MessageBox::error("Номер телефона введен не полностью");
            phone->setFocus();
        }
    });
    return phone;
}

QString phoneText(const QLineEdit* phone) {
    QString digits;
    // The prefix is skipped first, or its 7 would count as a typed digit.
    for (QChar c : phone->text().mid(4))
        if (c.isDigit()) digits += c;
    // "(+7)912" becomes "(+7)912" and seven spaces, 14 characters in all.
    return "(+7)" + digits.leftJustified(10, ' ');
}

QGridLayout* fieldRows(QWidget* parent, const QList<FieldRow>& rows) {
    // Made without a parent: the caller has to set it on a widget or add it to another layout.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows[r].label, parent), r, 0);
        grid->addWidget(rows[r].field, r, 1);
        if (rows[r].required) grid->addWidget(requiredMark(parent), r, 2);
    }
    return grid;
}

QComboBox* entryBox(QWidget* parent, const char* name, const QStringList& entries, int maxLength,
                    const QString& text, const QString& hint, const QString& prompt) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // Otherwise Enter would add the typed text to the list, and refuseUnlisted would then find it
    // there.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(entries);
    box->lineEdit()->setMaxLength(maxLength);
    box->lineEdit()->setPlaceholderText(prompt);
    box->setToolTip(hint);
    // Set after the entries, because filling an empty box selects its first entry and shows that.
    box->setEditText(text);
    return box;
}

QStringList classEntries() {
    QStringList classes;
    for (int n = 1; n <= 11; ++n) classes.append(QString::number(n));
    return classes;
}

int entryPosition(const QComboBox* box) {
    // Goes by the text, since currentIndex may still point at an entry after the text was edited.
    return box->findText(box->currentText(), Qt::MatchExactly);
}

bool refuseUnlisted(QComboBox* box, const QString& fieldName) {
    if (entryPosition(box) >= 0) return false;
    MessageBox::error("В поле \"" + fieldName + "\" выберите значение из списка");
    box->setFocus();
    // True means refused, so a caller can stop before storing.
    return true;
}

QLabel* requiredMark(QWidget* parent) {
    auto* star = new QLabel("*", parent);
    star->setStyleSheet("color: red; font-weight: bold;");
    return star;
}

QHBoxLayout* requiredNote(QWidget* parent) {
    auto* note = new QHBoxLayout;
    note->addWidget(new QLabel("Примечание: Символом ", parent));
    note->addWidget(requiredMark(parent));
    note->addWidget(new QLabel("Обозначены обязательные для ввода поля", parent));
    note->addStretch();
    return note;
}

void fitPrompts(const QList<QLineEdit*>& fields) {
    int widest = 0;
    for (QLineEdit* e : fields)
        widest = std::max(widest, e->fontMetrics().horizontalAdvance(e->placeholderText()));
    // One minimum for all: prompts 200 and 310 pixels wide give both fields 334.
    for (QLineEdit* e : fields) e->setMinimumWidth(widest + 24);
}

}  // namespace arm::client
