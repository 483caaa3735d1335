#include "TFormAppealEl.h"

#include <QHBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"
#include "ui/StatusNote.h"
#include "ui/TextLimit.h"

namespace arm::client {

TFormAppealEl* FormAppealEl = nullptr;

TFormAppealEl::TFormAppealEl(QWidget* parent)
    : AppealWindow("FormAppealEl", "Падача апелляции в электронной форме", QSize(635, 411),
                   "Будьте предельно внимательны! Подать апелляцию по общеобразовательному "
                   "мероприятию возможно только один раз",
                   parent) {
    Label3 = new QLabel("Задание, по оценке которого подается претензия:", this);
    DBLookupComboBox2 = new LookupBox(DataForm->dataset("appealEvalGet"), "id", "titletask", this);
    DBLookupComboBox2->setObjectName("DBLookupComboBox2");
    DBLookupComboBox2->setToolTip("Выбор вопроса, с оценкой которого Вы не согласны");
    Label4 = new QLabel("Содержание претензии (не более 500 символов):", this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setTabChangesFocus(true);  // the claim has no tabs; Tab goes on to "Сохранить"
    BitBtn2 = handButton(this, "BitBtn2", "Сохранить", "Сохранить (подать) претензию по вопросу");
    BitBtn1 = handButton(this, "BitBtn1", "&Закрыть", "Завершить подачу претензии");
    connect(DBLookupComboBox1, &QComboBox::activated, this,
            [this] { runGuarded([this] { DBLookupComboBox1CloseUp(); }); });
    connect(DBLookupComboBox2, &QComboBox::activated, this,
            [this] { runGuarded([this] { DBLookupComboBox2CloseUp(); }); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFormAppealEl::Memo1Change);
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn2Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    layout_->addWidget(Label3);
    layout_->addWidget(DBLookupComboBox2);
    layout_->addWidget(Label4);
    layout_->addWidget(Memo1, 1);
    layout_->addWidget(limitText(Memo1, kLongestClaim));
    layout_->addLayout(buttonPanel({BitBtn2, BitBtn1}));
    markUnsaved(false);
    FormAppealEl = this;
}

TFormAppealEl::~TFormAppealEl() {
    if (DataForm != nullptr) DataForm->dataset("appealEvalGet").close();
    if (FormAppealEl == this) FormAppealEl = nullptr;
}

// The first olympiad is chosen as if by the pupil: an appeal already lodged is not reopened.
void TFormAppealEl::FormCreate() {
    openOlympiads();
    // Setting the index in openOlympiads does not emit activated, so the handler is called
    // directly.
    DBLookupComboBox1CloseUp();
}

void TFormAppealEl::enableClaim(bool on) {
    DBLookupComboBox2->setEnabled(on);
    Memo1->setEnabled(on);
    BitBtn2->setEnabled(on);
}

void TFormAppealEl::getEvalution() {
    Dataset& tasks = DataForm->dataset("appealEvalGet");
    tasks.close();
    tasks.setParam("educationlListID", olympiad());
    tasks.open();
    DBLookupComboBox2->reload();
    DBLookupComboBox2->setCurrentIndex(tasks.recordCount() > 0 ? 0 : -1);
    if (tasks.recordCount() > 0) {
        enableClaim(true);
        return;
    }
    DBLookupComboBox2->setEnabled(false);
    showClaim(
        "Система оценивания не создана администратором. Для подачи апелляции по этой "
        "олимпиаде воспользуйтесь режимом подачи в виде файла");
    Memo1->setEnabled(false);
    BitBtn2->setEnabled(false);
}

void TFormAppealEl::getClaim() {
    if (DBLookupComboBox2->keyValue() == 0) return;  // no task: the notice stays
    Dataset& claim = DataForm->dataset("appealElClaimGet");
    claim.close();
    claim.setParam("usersID", DataForm->userID);
    claim.setParam("educationID", olympiad());
    claim.setParam("evalutionsystemID", DBLookupComboBox2->keyValue());
    claim.open();
    // A task with no stored claim gets an empty text, so the claim of the task shown before does
    // not stay in the box.
    showClaim(claim.recordCount() > 0 ? claim.asString("claim") : QString());
    claim.close();
}

// The tasks first, then the claim of the task shown: the text always belongs to that task.
void TFormAppealEl::DBLookupComboBox1CloseUp() {
    // After a first save for olympiad 7 checkAppeal becomes true, but lodgedHere_ holds 7 and its
    // tasks stay open. The set lives as long as the window, so a newly created one refuses
    // olympiad 7.
    if (checkAppeal() && !lodgedHere_.contains(olympiad())) {
        MessageBox::information("Вы уже подавали апелляцию по этой олимпиаде");
        enableClaim(false);
        return;
    }
    // Undoes the lock left by an earlier refusal; getEvalution may still disable the controls if
    // the olympiad has no tasks.
    enableClaim(true);
    getEvalution();
    getClaim();
}

void TFormAppealEl::DBLookupComboBox2CloseUp() {
    getClaim();
}

void TFormAppealEl::showClaim(const QString& text) {
    // setPlainText emits textChanged before it returns, so the flag has to be up around exactly
    // that call. markUnsaved(false) then also removes a mark left by earlier typing.
    loading_ = true;
    Memo1->setPlainText(text);
    loading_ = false;
    markUnsaved(false);
}

void TFormAppealEl::Memo1Change() {
    if (!loading_) markUnsaved(true);
}

void TFormAppealEl::markUnsaved(bool unsaved) {
    // The caption's colour is the whole record of the unsaved state; the button can be clicked
    // either way.
    QPalette palette = BitBtn2->palette();
    palette.setColor(QPalette::ButtonText, unsaved ? Qt::red : Qt::black);
    BitBtn2->setPalette(palette);
}

void TFormAppealEl::BitBtn2Click() {
    if (!checkRegion()) {
        MessageBox::information("Вы не принимали участие в региональном этапе этой олимпиады");
        markUnsaved(false);
        return;
    }
    // One operation on the server: the claim replaces the earlier one for the task, and the
    // first claim records the appeal.
    Dataset& save = DataForm->dataset("appealElIns");
    save.close();
    save.setParam("usersID", DataForm->userID);
    save.setParam("educationID", olympiad());
    save.setParam("evalutionsystemID", DBLookupComboBox2->keyValue());
    save.setParam("claim", Memo1->toPlainText());
    save.execute();
    lodgedHere_.insert(olympiad());
    markUnsaved(false);
    noteInStatusBar("Претензия по заданию «" + DBLookupComboBox2->currentText() + "» сохранена");
}

}  // namespace arm::client
