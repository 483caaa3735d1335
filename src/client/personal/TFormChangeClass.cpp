#include "TFormChangeClass.h"

#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/InputRules.h"
#include "ui/PersonFields.h"

namespace arm::client {

TFormChangeClass::TFormChangeClass(QWidget* parent) : QDialog(parent) {
    setObjectName("FormChangeClass");
    setWindowTitle("Изменение класса обучения");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const QString valueStyle = "color: blue; font-weight: bold; font-size: 16px;";
    classStudy = new QLabel(this);
    classStudy->setObjectName("classStudy");
    classStudy->setStyleSheet(valueStyle);
    classStudyApp = new QLabel(this);
    classStudyApp->setObjectName("classStudyApp");
    classStudyApp->setStyleSheet(valueStyle);
    ComboBoxclassStudy = entryBox(this, "ComboBoxclassStudy", classEntries(), 2, "1",
                                  "Выбор класса обучения", "Выбор класса обучения");
    ComboBoxclassStudy->setStyleSheet("QComboBox { color: blue; font-weight: bold; }");
    BitBtn1 =
        closingButton(this, "BitBtn1", "Установить", "Сохранить в БД внесенные изменения", true);
    BitBtn2 = closingButton(this, "BitBtn2", "Отмена", "Отмена", false);
    BitBtn2->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fieldRows(this, {{"Класс обучения в личных данных:", classStudy},
                                       {"Класс обучения в заявках:", classStudyApp},
                                       {"Установить везде класс обучения:", ComboBoxclassStudy}}));
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

bool TFormChangeClass::checkParams() {
    // The second test runs only if the first passes, so one failed attempt meets one refusal.
    // refuseUnlisted returns true to refuse, hence the negation.
    return arm::client::checkParams(classOfStudyChecks(), {{"classStudy", ComboBoxclassStudy}}) &&
           !refuseUnlisted(ComboBoxclassStudy, "Установить везде класс обучения");
}

void TFormChangeClass::done(int result) {
    // A result that mayClose rejects never reaches QDialog, so the dialog stays open.
    if (mayClose(result, [this] { return checkParams(); })) QDialog::done(result);
}

}  // namespace arm::client
