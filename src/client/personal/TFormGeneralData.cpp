#include "TFormGeneralData.h"

#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/InputRules.h"
#include "ui/PersonFields.h"

namespace arm::client {

TFormGeneralData::TFormGeneralData(QWidget* parent) : QDialog(parent) {
    setObjectName("FormGeneralData");
    setWindowTitle("Редактирование основных личных данных участника (школьника)");
    schools = new SchoolChoice(this);
    areaComboBox = schools->areaComboBox;
    schoolComboBox = schools->schoolComboBox;
    Editsurname = surnameField(this);
    Editname = nameField(this);
    Editpatronymic = patronymicField(this);
    LabelEmail = new QLabel(this);
    LabelEmail->setObjectName("LabelEmail");
    LabelEmail->setStyleSheet("font-weight: bold;");
    LabelEmail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    EditPhone = phoneField(this);
    fitPrompts({Editsurname, Editname, Editpatronymic, EditPhone});
    BitBtn1 =
        closingButton(this, "BitBtn1", "Сохранить", "Сохранить в БД внесенные изменения", true);
    BitBtn2 = closingButton(this, "BitBtn2", "Отмена", "Отмена", false);
    BitBtn2->setAutoDefault(false);

    // Live marking: each name field marks itself (EditsurnameChange, EditnameChange,
    // EditpatronymicChange).
    for (QLineEdit* field : {Editsurname, Editname, Editpatronymic})
        connect(field, &QLineEdit::textChanged, this, [this, field] { mark(field); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fieldRows(this, {{"Муниципальное образование:", areaComboBox, true},
                                       {"Образовательная организация:", schoolComboBox, true},
                                       {"Фамилия:", Editsurname, true},
                                       {"Имя:", Editname, true},
                                       {"Отчество:", Editpatronymic, true},
                                       {"E-Mail (Логин):", LabelEmail},
                                       {kPhoneLabel, EditPhone}}));
    layout->addLayout(requiredNote(this));
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

// The three names share one save button, so the field marked last decides whether it is enabled.
void TFormGeneralData::mark(QLineEdit* field) {
    CheckSymbol(field, BitBtn1, SaveRule::EnabledUnlessEmpty);
}

// Marked one by one even when a text does not change (an empty patronymic stays empty), so the
// save button starts as the patronymic leaves it: disabled while it is empty or ends in Latin.
void TFormGeneralData::showNames(const QString& surname, const QString& name,
                                 const QString& patronymic) {
    // The order is part of the result: the patronymic must stay last, as its mark is the one that
    // remains on the button.
    const std::pair<QLineEdit*, QString> fields[] = {
        {Editsurname, surname}, {Editname, name}, {Editpatronymic, patronymic}};
    for (const auto& [field, text] : fields) {
        // A changed text already marks the field through textChanged, and the call below repeats
        // it. With a patronymic going from empty to empty no signal comes, and the explicit call
        // is the only one.
        field->setText(text);
        mark(field);
    }
}

bool TFormGeneralData::checkParams() {
    // Covers the three names only; the area, school and phone are not handed to these rules.
    return arm::client::checkParams(
        generalDataChecks(),
        {{"surname", Editsurname}, {"name", Editname}, {"patronymic", Editpatronymic}});
}

void TFormGeneralData::done(int result) {
    // The check is passed as a function, so mayClose can decide from the result whether to run it.
    if (mayClose(result, [this] { return checkParams(); })) QDialog::done(result);
}

}  // namespace arm::client
