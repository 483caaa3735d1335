#include "TFormMentor.h"
#include "ui/ModalDialogs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TFormMentorEdit.h"
#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"

namespace arm::client {

TFormMentor* FormMentor = nullptr;

TFormMentor::TFormMentor(QWidget* parent) : QWidget(parent) {
    setObjectName("FormMentor");
    setWindowTitle("Сведения о наставнике (наставниках)");
    resize(1112, 299);
    DBGrid1 = new DatasetGrid(DataForm->dataset("mentor"),
                              {{"id", "№", 50},
                               {"nameEdu", "Олимпиада", 220},
                               {"namementor", "Тип наставника", 130},
                               {"surname", "Фамилия", 110},
                               {"name", "Имя", 90},
                               {"patronymic", "Отчество", 110},
                               {"placeOfwork", "Место работы", 150},
                               {"postWork", "Должность", 120},
                               {"usersmentortypeID", "Код типа", 70},
                               {"phone", "Телефон", 120},
                               {"email", "E-Mail", 150}},
                              this);
    DBGrid1->setObjectName("DBGrid1");
    BitBtn1 = windowButton(this, "BitBtn1", "Редактировать",
                           "Внести изменения в реквизиты выбранного наставника");
    BitBtn1->setEnabled(false);
    BitBtn2 = windowButton(this, "BitBtn2", "&Закрыть",
                           "Завершить работу с режимом редактирования сведений о наставниках");
    BitBtn3 = windowButton(this, "BitBtn3", "Освежить", "Перечитать сведения о наставниках из БД");
    connect(DBGrid1, &DatasetGrid::CellClick, BitBtn1, [this] { BitBtn1->setEnabled(true); });
    connect(DBGrid1, &DatasetGrid::DoubleClick, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { readData(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}, BitBtn3));
    FormMentor = this;
}

TFormMentor::~TFormMentor() {
    // DataForm may be null by the time the window is destroyed; the dataset is then left alone.
    if (DataForm != nullptr) DataForm->dataset("mentor").close();
    if (FormMentor == this) FormMentor = nullptr;
}

void TFormMentor::readData() {
    Dataset& mentors = DataForm->dataset("mentor");
    mentors.reopenWith("usersID", DataForm->userID);
    DBGrid1->reload();
}

void TFormMentor::BitBtn1Click() {
    const int row = DBGrid1->currentRow();
    if (row < 0) return;
    const auto value = [&](const char* field) {
        return DBGrid1->datasetModel()->fieldValue(row, field);
    };
    TFormMentorEdit dialog(this);
    struct CloseTypes {
        ~CloseTypes() {
            if (DataForm != nullptr) DataForm->dataset("mentorType").close();
        }
    } closeTypes;
    Dataset& types = DataForm->dataset("mentorType");
    types.close();
    types.open();
    dialog.DBLookupComboBox1->reload();
    dialog.DBLookupComboBox1->setKeyValue(value("usersmentortypeID").toInt());
    dialog.Label2->setText(value("nameEdu").toString());
    dialog.Editsurname->setText(value("surname").toString());
    dialog.Editname->setText(value("name").toString());
    dialog.Editpatronymic->setText(value("patronymic").toString());
    dialog.EditplaceOfwork->setText(value("placeOfwork").toString());
    dialog.EditpostWork->setText(value("postWork").toString());
    dialog.EditPhone->setText(value("phone").toString());
    dialog.EditEmail->setText(value("email").toString());
    if (execModal(dialog) != QDialog::Accepted) return;
    Dataset& update = DataForm->dataset("mentorUpd");
    update.close();
    update.setParam("id", value("id").toInt());
    update.setParam("usersmentortypeID", dialog.DBLookupComboBox1->keyValue());
    update.setParam("surname", TDataForm::my_ucfirst(dialog.Editsurname->text()));
    update.setParam("name", TDataForm::my_ucfirst(dialog.Editname->text()));
    update.setParam("patronymic", TDataForm::my_ucfirst(dialog.Editpatronymic->text()));
    update.setParam("placeOfwork", dialog.EditplaceOfwork->text().trimmed());
    update.setParam("postWork", dialog.EditpostWork->text().trimmed());
    update.setParam("phone", dialog.EditPhone->text().trimmed());
    update.setParam("email", dialog.EditEmail->text().trimmed());
    update.execute();
    const QVariant saved = value("id");
    readData();
    DBGrid1->selectRowWhere("id", saved);  // the pupil stays on the mentor he edited
    MessageBox::information("Данные обновлены.");
}

}  // namespace arm::client
