#include "TFormGeneralDataAppend.h"

#include <QVBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/InputRules.h"
#include "ui/PersonFields.h"

namespace arm::client {
namespace {

// Both date fields come from here, so they share one format and one lower bound. The bound is
// dateZero() itself, so the date that stands for a missing value is still one the picker can hold;
// a later minimum would make it impossible to show.
QDateEdit* datePicker(QWidget* parent, const char* name, const QString& hint) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setToolTip(hint);
    picker->setDisplayFormat("dd-MM-yyyy");
    picker->setCalendarPopup(true);
    picker->setMinimumDate(dateZero());
    return picker;
}

}  // namespace

// Also the minimum of both pickers, so a change here moves the range they accept.
QDate dateZero() {
    return QDate(1899, 12, 30);
}

TFormGeneralDataAppend::TFormGeneralDataAppend(QWidget* parent) : QDialog(parent) {
    setObjectName("FormGeneralDataAppend");
    setWindowTitle("Редактирование дополгительных личных данных");
    Editcitizenship =
        textField(this, "Editcitizenship", 32, "Ввод гражданства", "Ввод гражданства");
    Editcitizenship->setText("РФ");
    const QString genderHint = "Выбор гендерной принадлежности (пол)";
    ComboBoxgender = entryBox(this, "ComboBoxgender", {"Ж", "М"}, 1, "М", genderHint, genderHint);
    ComboBoxclassStudy = entryBox(this, "ComboBoxclassStudy", classEntries(), 2, "1",
                                  "Выбор класса обучения", "Выбор класса обучения");
    Datebirthday =
        datePicker(this, "Datebirthday", "Ввод даты Вашего рождения в формате dd-mm-yyyy");
    const QString snilsHint = "Ввод номера СНИЛС в формате XXX-XXX-XXX XX, где X - цифры 0 до 9";
    MaskEditsnils = textField(this, "MaskEditsnils", 14, snilsHint, snilsHint);
    MaskEditsnils->setInputMask("999-999-999 99;_");
    Editinn = textField(this, "Editinn", 0, "Введите индивидуальный номер налогоплательщика (ИНН)",
                        "номер ИНН");
    ComboBoxTypeDoc = new LookupBox(DataForm->dataset("docType"), "id", "nameDoc", this);
    ComboBoxTypeDoc->setObjectName("ComboBoxTypeDoc");
    ComboBoxTypeDoc->setToolTip("Выберите тип документа, удостоверяющего личность");
    EditseriesDoc =
        textField(this, "EditseriesDoc", 16, "Введите серию документа, удостоверяющего личность",
                  "Серия документа");
    EditnumberDoc =
        textField(this, "EditnumberDoc", 16, "Введите номер документа, удостоверяющего личность",
                  "Номер документа");
    DateissuedData =
        datePicker(this, "DateissuedData",
                   "Ввод даты выдачи документа, удостоверяющего личность, в формате dd-mm-yyyy");
    const QString issuedHint = "Ввод организации, выдавшей документ, удостоверяющего личность";
    Editissued = textField(this, "Editissued", 128, issuedHint, issuedHint);
    ComboBoxovz = entryBox(this, "ComboBoxovz", {"НЕТ", "ДА"}, 3, "НЕТ",
                           "Наличие ограниченных возможностей здоровья (ОВЗ)", "Наличие ОВЗ");
    fitPrompts({Editcitizenship, MaskEditsnils, Editinn, EditseriesDoc, EditnumberDoc, Editissued});
    BitBtn1 =
        closingButton(this, "BitBtn1", "Сохранить", "Сохранить в БД внесенные изменения", true);
    BitBtn2 = closingButton(this, "BitBtn2", "Отмена", "Отмена", false);
    BitBtn2->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fieldRows(this, {{"Гражданство:", Editcitizenship, true},
                                       {"Пол:", ComboBoxgender, true},
                                       {"Класс обучения:", ComboBoxclassStudy, true},
                                       {"Дата рождения:", Datebirthday, true},
                                       {"Номер СНИЛС:", MaskEditsnils, true},
                                       {"ИНН:", Editinn},
                                       {"Документ подтверждающий лчность:", ComboBoxTypeDoc, true},
                                       {"Серия документа:", EditseriesDoc},
                                       {"Номер документа:", EditnumberDoc},
                                       {"Дата выдачи документа:", DateissuedData},
                                       {"Кем выдан документ:", Editissued},
                                       {"Наличие ограниченных возможностей:", ComboBoxovz, true}}));
    layout->addLayout(requiredNote(this));
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

// Runs on every show event, so a dialog that is hidden and shown again starts at the first field
// once more.
void TFormGeneralDataAppend::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormGeneralDataAppend::FormShow() {
    Editcitizenship->setFocus();
}

// displayText() keeps the empty places that text() would drop, so the result keeps its 14
// characters and each digit its position. For example "123-4__-___ __" keeps its hyphens and gets
// a space for each "_". An untouched field gives spaces and hyphens, not an empty string.
QString TFormGeneralDataAppend::snilsText() const {
    return MaskEditsnils->displayText().replace('_', ' ');
}

bool TFormGeneralDataAppend::checkParams() {
    return arm::client::checkParams(additionalDataChecks(), {{"citizenship", Editcitizenship},
                                                             {"gender", ComboBoxgender},
                                                             {"classStudy", ComboBoxclassStudy},
                                                             {"snils", MaskEditsnils},
                                                             {"seriesDoc", EditseriesDoc},
                                                             {"issued", Editissued},
                                                             {"ovz", ComboBoxovz}}) &&
           !refuseUnlisted(ComboBoxgender, "Пол") &&
           !refuseUnlisted(ComboBoxclassStudy, "Класс обучения") &&
           !refuseUnlisted(ComboBoxovz, "Наличие ограниченных возможностей");
}

// When mayClose says no, QDialog::done is not called, so the dialog stays open with the input
// intact. The checks go in as a lambda so that mayClose decides whether they run at all.
void TFormGeneralDataAppend::done(int result) {
    if (mayClose(result, [this] { return checkParams(); })) QDialog::done(result);
}

}  // namespace arm::client
