#include "TFormApplicationOlymp.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"

namespace arm::client {

TFormApplicationOlymp* FormApplicationOlymp = nullptr;

TFormApplicationOlymp::TFormApplicationOlymp(QWidget* parent) : QWidget(parent) {
    setObjectName("FormApplicationOlymp");
    setWindowTitle("Подача заявлений для участия в олимпиадах");
    resize(524, 598);
    Label2 = new QLabel("Олимпиады", this);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setStyleSheet("color: blue;");
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName("CheckListBox1");
    CheckListBox1->setToolTip("Список доступных олимпиад");
    CheckListBox1->setStyleSheet("QListWidget::item { min-height: 19px; }");
    BitBtn1 = windowButton(this, "BitBtn1", "&Сохранить", "Сохранить в БД выбранные заявки");
    BitBtn1->setDefault(true);
    BitBtn1->setEnabled(false);
    BitBtn2 = windowButton(this, "BitBtn2", "&Закрыть", "Завершить работу в режиме подачи заявок");
    BitBtn3 = windowButton(this, "BitBtn3", "Освежить", "Перечитать данные с БД");
    // Any click in the list (CheckListBox1Click), also a tick by the keyboard, enables saving.
    connect(CheckListBox1, &QListWidget::itemChanged, BitBtn1, [this] { BitBtn1->setEnabled(true); });
    connect(CheckListBox1, &QListWidget::itemClicked, BitBtn1, [this] { BitBtn1->setEnabled(true); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { runGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { FormCreate(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(CheckListBox1, 1);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}, BitBtn3));
    FormApplicationOlymp = this;
}

TFormApplicationOlymp::~TFormApplicationOlymp() {
    if (DataForm != nullptr) {
        DataForm->dataset("applicationOlymp").close();
        DataForm->dataset("applicationOlympUser").close();
    }
    if (FormApplicationOlymp == this) FormApplicationOlymp = nullptr;
}

QString TFormApplicationOlymp::olympiadId(const QString& item) {
    return item.section('.', 0, 0);
}

void TFormApplicationOlymp::FormCreate() {
    const QSignalBlocker quiet(CheckListBox1);  // filling is no click of the pupil's
    CheckListBox1->clear();
    Dataset& offered = DataForm->dataset("applicationOlymp");
    offered.close();
    offered.open();
    for (offered.first(); !offered.eof(); offered.next()) {
        auto* item = new QListWidgetItem(offered.asString("id") + ". " + offered.asString("nameEdu"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        CheckListBox1->addItem(item);
    }
    Dataset& applied = DataForm->dataset("applicationOlympUser");
    applied.close();
    applied.setParam("usersID", DataForm->userID);
    applied.open();
    for (applied.first(); !applied.eof(); applied.next())
        for (int i = 0; i < CheckListBox1->count(); ++i)
            if (olympiadId(CheckListBox1->item(i)->text()) == applied.asString("educationListID"))
                CheckListBox1->item(i)->setCheckState(Qt::Checked);
}

bool TFormApplicationOlymp::CheckingList() const {
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked) return true;
    return false;
}

// Saves the ticked olympiads. The server keeps what stays ticked (with its class of
// participation and mentor), adds the new ticks and removes the unticked, in one transaction.
void TFormApplicationOlymp::BitBtn1Click() {
    struct DisableSave {
        QPushButton* button;
        ~DisableSave() { button->setEnabled(false); }
    } disable{BitBtn1};
    if (!CheckingList()) {
        MessageBox::information("Нет выбранных мероприятий для сохранения.");
        return;
    }
    Dataset& reception = DataForm->dataset("openingReception");
    reception.close();
    reception.open();
    const bool open = reception.asInteger("openingReception") != 0;
    reception.close();
    if (!open) {
        MessageBox::information("Простите, но прием заявлений в текущем учебном году завершен.");
        return;
    }
    QStringList ids;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            ids.append(olympiadId(CheckListBox1->item(i)->text()));
    Dataset& save = DataForm->dataset("applicationSave");
    save.close();
    save.setParam("usersID", DataForm->userID);
    save.setParam("educationListIDs", ids.join(','));
    save.execute();
    MessageBox::information("Данные сохранены.");
    MessageBox::warning("Незабудьте внести информацию о наставниках и уточнить класс участия.");
}

}  // namespace arm::client
