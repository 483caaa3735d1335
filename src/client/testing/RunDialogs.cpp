#include "RunDialogs.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MessageBox.h"

namespace arm::client {

namespace {

bool confirmed(const QString& question) {
    return MessageBox::show(MessageKind::Confirmation, question, QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

TestLoadingWindow::TestLoadingWindow(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName("TestLoading");
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    Text = new QLabel("Загрузка теста…", this);
    Text->setObjectName("TestLoadingText");
    Text->setAlignment(Qt::AlignCenter);
    Progress = new QProgressBar(this);
    Progress->setObjectName("TestLoadingProgress");
    Progress->setRange(0, 0);  // no measure until the questions came
    Progress->setTextVisible(false);
    Progress->setMinimumWidth(420);
    Progress->setAccessibleName("Загрузка теста");
    State = new QLabel(this);
    State->setObjectName("TestLoadingState");
    State->setWordWrap(true);
    State->hide();
    BreakOff = new QPushButton("Прервать тестирование", this);
    BreakOff->setObjectName("TestLoadingBreakOff");
    BreakOff->setAutoDefault(false);
    connect(BreakOff, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addWidget(Progress);
    layout->addWidget(State);
    layout->addWidget(BreakOff, 0, Qt::AlignRight);
}

void TestLoadingWindow::setProgress(int done, int total) {
    Progress->setRange(0, total);
    Progress->setValue(done);
}

void TestLoadingWindow::setWaiting(const QString& why) {
    State->setText(why);
    State->setVisible(!why.isEmpty());
    adjustSize();
}

void TestLoadingWindow::done(int result) {
    if (result == QDialog::Rejected &&
        !confirmed("Прервать тестирование? Все вопросы теста будут записаны с нулевой оценкой."))
        return;
    brokenOff_ = result == QDialog::Rejected;
    QDialog::done(result);
}

AnswersWaitWindow::AnswersWaitWindow(QString leaveQuestion, QWidget* parent)
    : QDialog(parent), leaveQuestion_(std::move(leaveQuestion)) {
    setObjectName("AnswersWait");
    setWindowTitle("Отправка ответов");
    Text = new QLabel(this);
    Text->setObjectName("AnswersWaitText");
    Text->setWordWrap(true);
    Text->setMinimumWidth(420);
    // The text has the focus, so that a key meant for the question before does nothing here.
    Text->setFocusPolicy(Qt::StrongFocus);
    Text->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
    Leave = new QPushButton("Не ждать", this);
    Leave->setObjectName("AnswersWaitLeave");
    Leave->setAutoDefault(false);
    Leave->setToolTip(
        "Ответы останутся на этом компьютере и будут отправлены, как только "
        "сервер ответит, или при следующем входе в программу");
    connect(Leave, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addWidget(Leave, 0, Qt::AlignRight);
    Text->setFocus();
}

void AnswersWaitWindow::setState(const QString& text) {
    Text->setText(text);
    adjustSize();  // a line added later is shown whole
}

void AnswersWaitWindow::done(int result) {
    if (result == QDialog::Rejected && !confirmed(leaveQuestion_)) return;
    QDialog::done(result);
}

}  // namespace arm::client
