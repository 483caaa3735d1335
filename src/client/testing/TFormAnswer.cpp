#include "TFormAnswer.h"

#include <QApplication>
#include <QMessageBox>

#include <QEvent>
#include <QTextDocument>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "AnswerJournal.h"
#include "ui/AnswerMarks.h"
#include "ui/HeightShare.h"
#include "ui/MessageBox.h"
#include "ui/ScreenFit.h"
#include "ui/TextLimit.h"

namespace arm::client {

TFormAnswer::TFormAnswer(QWidget* parent) : QDialog(parent) {
    setObjectName("FormAnswer");
    resize(740, 617);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setTextVisible(false);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet("color: blue;");

    WebBrowser1 = new HtmlView(this);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setAccessibleName("Текст вопроса");
    Panel4 = new QLabel(this);
    Panel4->setObjectName("Panel4");
    Panel4->setFixedHeight(37);
    Panel4->setAlignment(Qt::AlignCenter);
    Panel4->setStyleSheet("color: blue; font-weight: bold;");

    RadioGroup1 = new QGroupBox("Ответы", this);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setToolTip("Выбор одного правильного ответа из множества предложенных");
    // The items wrap: a button and its text beside it, scrolled when there are many.
    auto* scroll = radioScroll_ = new QScrollArea(RadioGroup1);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);  // the answers take the focus, the list follows them
    radioItems_ = new QWidget(scroll);
    auto* items = new QGridLayout(radioItems_);
    items->setColumnStretch(1, 1);
    items->setVerticalSpacing(2);
    scroll->setWidget(radioItems_);
    (new QVBoxLayout(RadioGroup1))->addWidget(scroll);
    radioButtons = new QButtonGroup(this);
    connect(radioButtons, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setToolTip("Ответ в свободной форме (не более 500 символов)");
    Memo1->setTabChangesFocus(true);  // Tab goes on to OK, as in every other field
    MemoLeft = limitText(Memo1, kMaxAnswerLength);
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName("CheckListBox1");
    CheckListBox1->setToolTip("Выберите все правильные ответы");
    CheckListBox1->setWordWrap(true);
    CheckListBox1->setStyle(answerMarksStyle());
    CheckListBox1->setStyleSheet(
        "QListWidget { background: #f0f0f0; } QListWidget::item { min-height: 30px; }");
    connect(CheckListBox1, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { CheckListBox1ClickCheck(item); });

    LoadingState = new QLabel(this);
    LoadingState->setObjectName("LoadingState");
    LoadingState->setAlignment(Qt::AlignCenter);
    LoadingState->setWordWrap(true);
    LoadingState->hide();

    auto* panel5 = new QWidget(this);
    panel5->setObjectName("Panel5");
    auto* answers = new QVBoxLayout(panel5);
    answers->setContentsMargins(0, 0, 0, 0);
    answers->addWidget(RadioGroup1);
    answers->addWidget(Memo1);
    answers->addWidget(MemoLeft);
    answers->addWidget(CheckListBox1);
    answers->addWidget(LoadingState);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(Panel4);
    lowerLayout->addWidget(panel5, 1);
    lower_ = lower;
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("Splitter1");
    splitter_->setHandleWidth(3);
    splitter_->addWidget(WebBrowser1);
    splitter_->addWidget(lower);
    splitter_->setSizes({233, 300});
    // Once the pupil has moved the border himself, it stays where he put it.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { borderMoved_ = true; });

    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setFixedWidth(235);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Прервать тестирование", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setFixedWidth(235);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    BitBtn2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);

    SendState = new QLabel(this);
    SendState->setObjectName("SendState");
    SendState->setWordWrap(true);
    SendState->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label1);
    layout->addWidget(splitter_, 1);
    layout->addWidget(SendState);
    layout->addLayout(buttons);
    showFreeAnswer();
}

void TFormAnswer::showFreeAnswer() {
    kind = 1;
    RadioGroup1->hide();
    CheckListBox1->hide();
    Memo1->show();
    Memo1->setFocus();  // the pupil types at once
    // A free answer has no options. Left-over entries would show up in chosenIds().
    infoAns.clear();
}

void TFormAnswer::showChoices(bool several, const QStringList& answers,
                              const std::vector<int>& ids) {
    kind = several ? 3 : 2;
    LoadingState->hide();
    BitBtn1->setEnabled(true);
    Memo1->hide();
    RadioGroup1->setVisible(!several);
    CheckListBox1->setVisible(several);
    infoAns.assign(static_cast<std::size_t>(answers.size()), {});
    for (int i = 0; i < answers.size(); ++i) {
        infoAns[i].id = ids[i];
        if (several) {
            auto* item = new QListWidgetItem(answers[i]);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            QSignalBlocker block(CheckListBox1);
            CheckListBox1->addItem(item);
        } else {
            auto* button = new QRadioButton(radioItems_);
            button->setStyle(answerMarksStyle());
            button->setAccessibleName(answers[i]);
            auto* text = new QLabel(answers[i], radioItems_);
            text->setWordWrap(true);
            text->setMinimumHeight(button->sizeHint().height());  // one line sits beside its mark
            text->setTextFormat(Qt::PlainText);
            text->setProperty("answer", i);
            text->installEventFilter(this);  // a click on the text chooses the answer
            auto* grid = static_cast<QGridLayout*>(radioItems_->layout());
            grid->addWidget(button, i, 0, Qt::AlignTop);
            grid->addWidget(text, i, 1);
            radioButtons->addButton(button, i);
        }
    }
    if (!several)
        static_cast<QGridLayout*>(radioItems_->layout())
            ->setRowStretch(static_cast<int>(answers.size()), 1);
    // The answers are read right after the question and take the focus at once: arrows move
    // among them, Space chooses, Enter confirms.
    QWidget* answersFirst =
        several ? static_cast<QWidget*>(CheckListBox1) : radioButtons->button(0);
    if (answersFirst == nullptr) return;
    QWidget::setTabOrder(WebBrowser1, answersFirst);
    QWidget* last = answersFirst;
    for (QAbstractButton* b : radioButtons->buttons()) {
        if (b == answersFirst) continue;
        QWidget::setTabOrder(last, b);
        last = b;
    }
    QWidget::setTabOrder(last, BitBtn1);
    answersFirst->setFocus();
    if (isVisible()) fitContent();
}

// The question and its answers share the window's height by what each needs to show whole.
// When the two need more than the window has, the window first grows to what the screen allows
// (staying in its middle), then the larger of the two scrolls.
void TFormAnswer::fitContent() {
    if (borderMoved_) return;
    const QSize question = questionNeeds();
    const int answers = answersNeed();
    const int room = splitter_->height() - splitter_->handleWidth();
    const QSize wanted = size() + QSize(std::max(0, question.width() - WebBrowser1->width()),
                                        std::max(0, question.height() + answers - room));
    if (growWithin(this, wanted)) return;  // the resize shares the new height
    const auto [top, bottom] = shareByNeeds(room, question.height(), answers);
    splitter_->setSizes({top, bottom});
}

QSize TFormAnswer::questionNeeds() const {
    QTextDocument* page = WebBrowser1->document();
    const int frame = 2 * WebBrowser1->frameWidth();
    return {static_cast<int>(std::ceil(page->idealWidth() + 2 * page->documentMargin())) + frame,
            static_cast<int>(std::ceil(page->size().height())) + frame};
}

int TFormAnswer::answersNeed() const {
    int shown = 0;
    if (RadioGroup1->isVisible())
        shown = RadioGroup1->sizeHint().height() - radioScroll_->sizeHint().height() +
                radioItems_->sizeHint().height() + 2 * radioScroll_->frameWidth();
    else if (CheckListBox1->isVisible()) {
        shown = 2 * CheckListBox1->frameWidth() + 2;
        for (int row = 0; row < CheckListBox1->count(); ++row)
            shown += CheckListBox1->sizeHintForRow(row) + 2 * CheckListBox1->spacing();
    } else if (Memo1->isVisible())
        shown = 6 * Memo1->fontMetrics().lineSpacing() + 2 * Memo1->frameWidth() +
                MemoLeft->sizeHint().height();
    else
        shown = LoadingState->sizeHint().height();
    return Panel4->height() + lower_->layout()->spacing() + shown;
}

void TFormAnswer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitContent();
}

void TFormAnswer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (isVisible()) fitContent();
}

bool TFormAnswer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("answer").isValid()) {
        if (QAbstractButton* button = radioButtons->button(watched->property("answer").toInt())) {
            button->setFocus(Qt::MouseFocusReason);  // the focus goes where the choice is
            button->click();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Clears every mark before setting the new one, so at most one answer is chosen.
void TFormAnswer::RadioGroup1Click() {
    for (auto& a : infoAns) a.chosen = 0;
    // checkedId() is -1 when no button is checked, and then all marks stay cleared.
    const int selected = radioButtons->checkedId();
    if (selected >= 0 && selected < static_cast<int>(infoAns.size())) infoAns[selected].chosen = 1;
}

void TFormAnswer::CheckListBox1ClickCheck(QListWidgetItem* item) {
    const int row = CheckListBox1->row(item);
    if (row < 0 || row >= static_cast<int>(infoAns.size())) return;
    // The mark is flipped, not read from the item, so it stays in step only while itemChanged
    // means a changed check box. Code that altered an item's text or colour later would flip it
    // too.
    infoAns[row].chosen = infoAns[row].chosen == 1 ? 0 : 1;
}

bool TFormAnswer::checkAnswer() const {
    for (const auto& a : infoAns)
        if (a.chosen == 1) return true;
    return false;
}

// Joins the ids in display order: with ids 40, 41, 42 and the first and third chosen, the result
// is "40,42". It is empty when nothing is chosen.
QString TFormAnswer::chosenIds() const {
    QStringList ids;
    for (const auto& a : infoAns)
        if (a.chosen == 1) ids.append(QString::number(a.id));
    return ids.join(',');
}

void TFormAnswer::done(int result) {
    if (result == QDialog::Accepted && kind > 1 && !checkAnswer()) {
        MessageBox::error("Вы не ответили на вопрос!");
        return;
    }
    // One stray key must not cost a whole test: the pupil's own break-off is asked first.
    if (result != QDialog::Accepted && !endedNow_ &&
        MessageBox::show(MessageKind::Confirmation,
                         "Прервать тестирование? Ответы на этот и все следующие вопросы будут "
                         "записаны с нулевой оценкой.",
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    brokenOff_ = result != QDialog::Accepted;
    QDialog::done(result);
}

void TFormAnswer::showLoading(const QString& why) {
    Memo1->hide();
    RadioGroup1->hide();
    CheckListBox1->hide();
    BitBtn1->setEnabled(false);
    LoadingState->setText("Загрузка вариантов ответа…" + (why.isEmpty() ? QString() : "\n" + why));
    LoadingState->show();
    if (!isVisible()) {
        setWindowModality(Qt::ApplicationModal);
        show();
    }
}

// An empty text hides the line, so it takes no room while there is nothing to report.
void TFormAnswer::showSendState(const QString& text, bool trouble) {
    SendState->setText(text);
    SendState->setStyleSheet(trouble ? "color: #8b0000;" : "color: #006400;");
    SendState->setVisible(!text.isEmpty());
}

// Ends the dialog without a question to the pupil. The flag has to be set before reject(), as
// done() would otherwise ask for confirmation. Open boxes are closed with No, so a done() still
// waiting on the break-off question does not take it for consent; the closing is left to reject().
void TFormAnswer::endNow() {
    endedNow_ = true;
    // A message open over the question (the break-off question, a reminder) closes unanswered:
    // the run is over, and the write-off does not wait for a click.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible())
            box->done(QMessageBox::No);
    reject();
}

}  // namespace arm::client
