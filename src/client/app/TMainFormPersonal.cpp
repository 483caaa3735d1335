// The personal-data handlers of the main window: general data, additional data, class of study.
#include "TMainForm.h"
#include "data/TDataForm.h"
#include "personal/TFormChangeClass.h"
#include "personal/TFormGeneralData.h"
#include "personal/TFormGeneralDataAppend.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"
#include "ui/PersonFields.h"

namespace arm::client {
namespace {

// Closes the datasets a window borrowed, however its operation ends.
struct Closing {
    // Names are kept rather than references: the destructor looks up each dataset again when the
    // scope ends, be it by a normal return, a cancelled dialog or an exception.
    QStringList datasets;
    ~Closing() {
        if (DataForm == nullptr) return;
        for (const QString& name : datasets) DataForm->dataset(name).close();
    }
};

// An invalid date-time becomes dateZero(), so the date fields are never handed an invalid date
// from here.
QDate dateOrZero(const QDateTime& value) {
    return value.isValid() ? value.date() : dateZero();
}

}  // namespace

void TMainForm::N7Click() {
    if (!guard("N7")) return;
    TFormGeneralData window(this);  // its municipality and school lists close with it
    Closing closing{{"GeneralData"}};
    Dataset& row = DataForm->dataset("GeneralData");
    row.reopenWith("id", DataForm->userID);
    window.schools->open(row.asInteger("areaID"), row.asInteger("schoolID"));
    window.LabelEmail->setText(row.asString("email"));
    window.showNames(row.asString("surname"), row.asString("name"), row.asString("patronymic"));
    window.EditPhone->setText(row.asString("phone"));
    if (execModal(window) != QDialog::Accepted) return;
    Dataset& update = DataForm->dataset("GeneralDataUpd");
    update.close();
    update.setParam("id", DataForm->userID);
    update.setParam("areaID", window.schools->areaKey());
    update.setParam("schoolID", window.schools->schoolKey());
    update.setParam("surname", TDataForm::my_ucfirst(window.Editsurname->text()));
    update.setParam("name", TDataForm::my_ucfirst(window.Editname->text()));
    update.setParam("patronymic", TDataForm::my_ucfirst(window.Editpatronymic->text()));
    update.setParam("phone", phoneText(window.EditPhone).trimmed());
    update.execute();
    MessageBox::information("Данные обновлены.");
}

void TMainForm::N8Click() {
    if (!guard("N8")) return;
    TFormGeneralDataAppend window(this);
    Closing closing{{"GeneralDataApp", "docType"}};
    Dataset& types = DataForm->dataset("docType");
    types.close();
    types.open();
    window.ComboBoxTypeDoc->reload();
    Dataset& row = DataForm->dataset("GeneralDataApp");
    row.reopenWith("usersID", DataForm->userID);
    window.Editcitizenship->setText(row.asString("citizenship"));
    window.ComboBoxgender->setCurrentIndex(row.asInteger("gender"));
    window.ComboBoxclassStudy->setCurrentIndex(row.asInteger("classStudy") - 1);
    window.Datebirthday->setDate(dateOrZero(row.asDateTime("birthday")));
    window.MaskEditsnils->setText(row.asString("snils"));
    window.Editinn->setText(row.asString("INN"));
    window.ComboBoxTypeDoc->setKeyValue(row.asInteger("usersTypeDocID"));
    window.EditseriesDoc->setText(row.asString("seriesDoc"));
    window.EditnumberDoc->setText(row.asString("numberDoc"));
    window.DateissuedData->setDate(dateOrZero(row.asDateTime("issuedData")));
    window.Editissued->setText(row.asString("issued"));
    window.ComboBoxovz->setCurrentIndex(row.asInteger("ovz"));
    if (execModal(window) != QDialog::Accepted) return;
    Dataset& update = DataForm->dataset("GeneralDataAppUpd");
    update.close();
    update.setParam("citizenship", window.Editcitizenship->text());
    update.setParam("gender", entryPosition(window.ComboBoxgender));
    update.setParam("classStudy", entryPosition(window.ComboBoxclassStudy) + 1);
    update.setParam("birthday", window.Datebirthday->date());
    update.setParam("snils", window.snilsText());
    update.setParam("INN", window.Editinn->text());
    update.setParam("usersTypeDocID", window.ComboBoxTypeDoc->keyValue());
    update.setParam("seriesDoc", window.EditseriesDoc->text());
    update.setParam("numberDoc", window.EditnumberDoc->text());
    update.setParam("issuedData", window.DateissuedData->date());
    update.setParam("issued", window.Editissued->text());
    update.setParam("ovz", entryPosition(window.ComboBoxovz));
    update.setParam("usersID", DataForm->userID);
    update.execute();
    MessageBox::information("Данные обновлены.");
}

// The class is set in the personal data and in this year's applications by one request, so
// that both change or neither.
void TMainForm::N9Click() {
    if (!guard("N9")) return;
    TFormChangeClass window(this);
    {
        // This block ends before the dialog opens, so both datasets are closed while the pupil
        // chooses. That works because every value needed has been copied into the window by then.
        Closing closing{{"classStudy", "classStudyApp"}};
        Dataset& personal = DataForm->dataset("classStudy");
        Dataset& applications = DataForm->dataset("classStudyApp");
        for (Dataset* d : {&personal, &applications}) {
            d->close();
            d->setParam("usersID", DataForm->userID);
            d->open();
        }
        const int current = personal.asInteger("classStudy");
        window.ComboBoxclassStudy->setCurrentIndex(current - 1);
        window.classStudy->setText(QString::number(current));
        const QString applied = applications.asString("classStudy");
        bool isNumber = false;
        // The class in the applications is read as text, because it need not be a number. " 9 " is
        // shown as "9"; text that does not parse, including an empty one, is shown unchanged.
        const int appliedClass = applied.trimmed().toInt(&isNumber);
        window.classStudyApp->setText(isNumber ? QString::number(appliedClass) : applied);
    }
    if (execModal(window) != QDialog::Accepted) return;
    Dataset& update = DataForm->dataset("classStudySet");
    update.close();
    update.setParam("classStudy", entryPosition(window.ComboBoxclassStudy) + 1);
    update.setParam("usersID", DataForm->userID);
    update.execute();
    MessageBox::information("Данные обновлены.");
}

}  // namespace arm::client
