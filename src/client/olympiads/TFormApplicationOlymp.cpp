#include "TFormApplicationOlymp.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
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
    BitBtn1 = windowButton(this, "BitBtn1", "Со&хранить", "Сохранить в БД выбранные заявки");
    BitBtn1->setDefault(true);
    BitBtn1->setEnabled(false);
    BitBtn2 = windowButton(this, "BitBtn2", "&Закрыть", "Завершить работу в режиме подачи заявок");
    BitBtn3 = windowButton(this, "BitBtn3", "Освежить", "Перечитать данные с БД");
    // Enter on a focused button presses that button; anywhere else, the default one.
    for (QPushButton* b : {BitBtn2, BitBtn3}) b->setAutoDefault(true);
    // Any click in the list (CheckListBox1Click), also a tick by the keyboard, enables saving.
    connect(CheckListBox1, &QListWidget::itemChanged, BitBtn1,
            [this] { BitBtn1->setEnabled(true); });
    connect(CheckListBox1, &QListWidget::itemClicked, BitBtn1,
            [this] { BitBtn1->setEnabled(true); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });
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
    // Cleared only while it still points here, as a newer window may have taken the pointer over.
    if (FormApplicationOlymp == this) FormApplicationOlymp = nullptr;
}

QString TFormApplicationOlymp::olympiadId(const QString& item) {
    // Takes the text before the first dot: "12. Физика. 9 класс" gives "12". Dots in the name do
    // no harm, but the item text must keep starting with the id and a dot.
    return item.section('.', 0, 0);
}

void TFormApplicationOlymp::FormCreate() {
    const QSignalBlocker quiet(CheckListBox1);  // filling is no click of the pupil's
    CheckListBox1->clear();
    Dataset& offered = DataForm->dataset("applicationOlymp");
    offered.close();
    offered.open();
    for (offered.first(); !offered.eof(); offered.next()) {
        auto* item =
            new QListWidgetItem(offered.asString("id") + ". " + offered.asString("nameEdu"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        CheckListBox1->addItem(item);
    }
    Dataset& applied = DataForm->dataset("applicationOlympUser");
    applied.reopenWith("usersID", DataForm->userID);
    for (applied.first(); !applied.eof(); applied.next())
        for (int i = 0; i < CheckListBox1->count(); ++i)
            if (olympiadId(CheckListBox1->item(i)->text()) == applied.asString("educationListID"))
                CheckListBox1->item(i)->setCheckState(Qt::Checked);
    owner_ = DataForm->userID;
    saved_ = tickedOlympiads();
}

// Gives the ids in list order: with items 3, 7 and 12, of which 3 and 12 are ticked, the result is
// "3", "12".
QStringList TFormApplicationOlymp::tickedOlympiads() const {
    QStringList ids;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            ids.append(olympiadId(CheckListBox1->item(i)->text()));
    return ids;
}

bool TFormApplicationOlymp::CheckingList() const {
    return !tickedOlympiads().isEmpty();
}

// Handles Enter when the focused child has not used it. This window is a plain QWidget, and only a
// QDialog presses its default button by itself.
void TFormApplicationOlymp::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (BitBtn1->isEnabled()) BitBtn1->click();
}

// Only the pupil who ticked is asked: when another one logs in, or nobody, the ticks could not
// be saved for their pupil any more and the window just closes.
void TFormApplicationOlymp::closeEvent(QCloseEvent* event) {
    // The question is asked only when the tests before it hold. A tick set and then taken back
    // leaves the list equal to saved_, so nothing is asked.
    if (DataForm != nullptr && DataForm->userID == owner_ && tickedOlympiads() != saved_ &&
        MessageBox::show(MessageKind::Confirmation,
                         "Отмеченные олимпиады не сохранены. Закрыть окно без сохранения?",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Saves the ticked olympiads. The server keeps what stays ticked (with its class of
// participation and mentor), adds the new ticks and removes the unticked, in one transaction.
void TFormApplicationOlymp::BitBtn1Click() {
    // Its destructor disables the button on every way out, early returns and exceptions included;
    // the next click or tick in the list enables it again.
    struct DisableSave {
        QPushButton* button;
        ~DisableSave() { button->setEnabled(false); }
    } disable{BitBtn1};
    if (!CheckingList()) {
        MessageBox::information("Нет выбранных мероприятий для сохранения.");
        return;
    }
    // Reopened at each save, so that the answer is current and not the one from when the window
    // was filled.
    Dataset& reception = DataForm->dataset("openingReception");
    reception.close();
    reception.open();
    const bool open = reception.asInteger("openingReception") != 0;
    reception.close();
    if (!open) {
        MessageBox::information("Простите, но прием заявлений в текущем учебном году завершен.");
        return;
    }
    // Taken once and used for both the request and saved_, so saved_ records exactly what was
    // sent.
    const QStringList ids = tickedOlympiads();
    Dataset& save = DataForm->dataset("applicationSave");
    save.close();
    save.setParam("usersID", DataForm->userID);
    // The ids travel as one string, such as "3,12".
    save.setParam("educationListIDs", ids.join(','));
    save.execute();
    // Reached only if execute did not throw; after a failure the ticks still count as unsaved when
    // the window closes.
    saved_ = ids;
    MessageBox::information("Данные сохранены.");
    MessageBox::warning("Незабудьте внести информацию о наставниках и уточнить класс участия.");
}

}  // namespace arm::client
