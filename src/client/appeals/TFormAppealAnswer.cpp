#include "TFormAppealAnswer.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"
#include "ui/WholeText.h"

namespace arm::client {

TFormAppealAnswer* FormAppealAnswer = nullptr;

namespace {

// A read-only text in a titled frame, wrapped at the frame's width and as tall as it is: the
// panel grows with the longer of its two texts and the list scrolls.
QGroupBox* textFrame(const QString& title, const QString& text, QWidget* parent) {
    auto* frame = new QGroupBox(title, parent);
    auto* box = new WholeText(frame);
    box->setPlainText(text);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(box);
    return frame;
}

}  // namespace

TFormAppealAnswer::TFormAppealAnswer(QWidget* parent)
    : AppealWindow("FormAppealAnswer", "Результаты рассмотрения апелляции", QSize(635, 487),
                   "Подать апелляцию по общеобразовательному мероприятию возможно только один "
                   "раз. Решение конфликтной комиссии является окончательным.",
                   parent) {
    DBLookupComboBox1->setCursor(Qt::PointingHandCursor);
    DBCtrlGrid1 = new QScrollArea(this);
    DBCtrlGrid1->setObjectName("DBCtrlGrid1");
    DBCtrlGrid1->setWidgetResizable(true);
    DBCtrlGrid1->setFocusPolicy(Qt::NoFocus);  // Tab goes through the texts; the list follows
    panels_ = new QWidget;
    auto* list = new QVBoxLayout(panels_);
    list->setContentsMargins(0, 0, 0, 0);
    // This stretch must stay the last item: addPanel inserts in front of it, clearPanels stops at
    // it, and it keeps a few panels at the top of the area.
    list->addStretch();
    DBCtrlGrid1->setWidget(panels_);
    BitBtn1 = handButton(this, "BitBtn1", "&Закрыть",
                         "Завершить просмотр результатов рассмотрения апелляции");
    // activated comes from the user's choice and not from setCurrentIndex, so filling the list
    // does not run getAnswer; FormCreate calls it itself.
    connect(DBLookupComboBox1, &QComboBox::activated, this,
            [this] { runGuarded([this] { getAnswer(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    layout_->addWidget(DBCtrlGrid1, 1);
    layout_->addLayout(buttonPanel({BitBtn1}));
    FormAppealAnswer = this;
}

TFormAppealAnswer::~TFormAppealAnswer() {
    // DataForm may already be gone when this window is destroyed, hence the null test.
    if (DataForm != nullptr) DataForm->dataset("appealAnswer").close();
    if (FormAppealAnswer == this) FormAppealAnswer = nullptr;
}

void TFormAppealAnswer::FormCreate() {
    openOlympiads();
    getAnswer();
}

void TFormAppealAnswer::clearPanels() {
    auto* list = static_cast<QVBoxLayout*>(panels_->layout());
    // takeAt only detaches an item from the layout, so the panel and its item are deleted
    // separately. Deleting a panel also deletes the frames inside it, which is why both pointer
    // lists must be emptied below before fitFrames can run again.
    while (list->count() > 1) {
        QLayoutItem* item = list->takeAt(0);
        delete item->widget();
        delete item;
    }
    claimFrames.clear();
    conclusionFrames.clear();
}

void TFormAppealAnswer::getAnswer() {
    Dataset& answer = DataForm->dataset("appealAnswer");
    answer.close();
    // Clearing comes before the admission checks, so a refusal leaves an empty area and not the
    // previous olympiad's answers.
    clearPanels();
    if (!checkRegion()) {
        MessageBox::information("Вы не принимали участие в региональном этапе этой олимпиады");
        return;
    }
    if (!checkAppeal()) {
        MessageBox::information("Вы не подавали заявление на апелляцию по этому мероприятию");
        return;
    }
    answer.setParam("userID", DataForm->userID);
    answer.setParam("educationID", olympiad());
    answer.open();
    for (answer.first(); !answer.eof(); answer.next())
        addPanel(answer.asString("titletask"), answer.asString("claim"),
                 answer.asString("answerСlaim"));  // a Cyrillic Es in the field's name
    // The new claim frames have no fixed width yet; without this call the even split would wait
    // for the next resize.
    fitFrames();
}

void TFormAppealAnswer::addPanel(const QString& task, const QString& claim,
                                 const QString& conclusion) {
    auto* panel = new QFrame(panels_);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumHeight(123);
    auto* title = new QLabel(task, panel);
    title->setFixedHeight(17);
    QGroupBox* claimFrame = textFrame("Претензия:", claim, panel);
    QGroupBox* conclusionFrame = textFrame("Заключение комиссии:", conclusion, panel);
    auto* frames = new QHBoxLayout;
    frames->setSpacing(0);
    frames->addWidget(claimFrame);
    frames->addWidget(conclusionFrame, 1);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addLayout(frames, 1);
    auto* list = static_cast<QVBoxLayout*>(panels_->layout());
    list->insertWidget(list->count() - 1, panel);
    claimFrames.append(claimFrame);
    conclusionFrames.append(conclusionFrame);
    // Tab reads the panels in order, before "Закрыть".
    QWidget* before = claimFrames.size() > 1
                          ? conclusionFrames[conclusionFrames.size() - 2]->findChild<WholeText*>()
                          : static_cast<QWidget*>(DBLookupComboBox1);
    for (QGroupBox* frame : {claimFrame, conclusionFrame}) {
        QWidget* text = frame->findChild<WholeText*>();
        QWidget::setTabOrder(before, text);
        before = text;
    }
    QWidget::setTabOrder(before, BitBtn1);
}

// The claim takes half the window's outer width, the conclusion the rest of its panel.
void TFormAppealAnswer::fitFrames() {
    const auto* frame = qobject_cast<const QMdiSubWindow*>(parentWidget());
    // Inside an MDI area the subwindow's width counts, its border included; otherwise the widget's
    // own. A plain width of 635 gives 317, as the division drops the half.
    const int half = (frame != nullptr ? frame->width() : width()) / 2;
    for (QGroupBox* claim : claimFrames) claim->setFixedWidth(half);
}

void TFormAppealAnswer::resizeEvent(QResizeEvent* event) {
    AppealWindow::resizeEvent(event);
    fitFrames();
}

}  // namespace arm::client
