/*
 * Carries a test run from its first question to the closing message. The constructor copies the
 * questions into memory and tries to fetch their choices, so later steps need the server as little
 * as possible. Confirmed answers go into the journal, and the sender is woken to deliver them; its
 * signals come back as stateChanged, on which the windows ask sendState for a text. After end,
 * finish waits until the journal settles or the run is abandoned, and reports the result worded by
 * runOutcome.
 */
#include "TestRun.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "HtmlView.h"
#include "data/Dataset.h"
#include "data/TDataForm.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"

namespace arm::client {

namespace {

// Read both by sendState, to decide whether the line still shows, and by the timer that triggers
// the refresh after it; the two must agree.
constexpr int kLinkBackShownMs = 5000;

std::vector<int> idsOf(const std::vector<RunQuestion>& questions) {
    std::vector<int> ids;
    for (const auto& q : questions) ids.push_back(q.id);
    return ids;
}

// Leaves the data set on its first row again, so the caller finds it where a fresh pass would
// start.
std::vector<RunQuestion> readQuestions(Dataset& questions) {
    std::vector<RunQuestion> read;
    for (questions.first(); !questions.eof(); questions.next())
        read.push_back({questions.asInteger("Id"), questions.asInteger("IdTypeOfQuestions"),
                        withDocumentServerSources(questions.asString("BodyQuestion"))});
    questions.first();
    return read;
}

// Fills choices and choiceIds in step: entry i of one belongs to entry i of the other. Both are
// cleared first because an earlier attempt may have failed halfway. The flag is set last, so an
// exception leaves it false and withChoices tries again.
void fetchChoices(RunQuestion& question) {
    Dataset& answers = DataForm->dataset("Answer");
    answers.close();
    answers.setParam("id", question.id);
    answers.open();
    question.choices.clear();
    question.choiceIds.clear();
    for (answers.first(); !answers.eof(); answers.next()) {
        question.choices.append(answers.asString("BodyAnswer"));
        question.choiceIds.push_back(answers.asInteger("Id"));
    }
    answers.close();
    question.choicesFetched = true;
}

QString numbers(const std::vector<int>& list) {
    QStringList texts;
    for (int n : list) texts.append(QString::number(n));
    return texts.join(", ");
}

}  // namespace

// The initialisers depend on each other: the journal needs the ids from questions_, and the sender
// needs the journal. Members are initialised in the order they are declared in the class, so that
// order must stay. It also means the sender is destroyed before the journal it uses.
TestRun::TestRun(int user, int test, const QString& title, Dataset& questions, QObject* parent)
    : QObject(parent),
      user_(user),
      questions_(readQuestions(questions)),
      journal_(user, test, title, idsOf(questions_)),
      sender_(std::make_unique<AnswerSender>(journal_, DataForm->connection())) {
    for (RunQuestion& q : questions_) {
        HtmlView::prefetch(q.html);
        // Kind 1 is a free answer and has no choices to fetch.
        if (q.kind <= 1) continue;
        try {
            fetchChoices(q);
        } catch (const RequestError&) {
            // fetched again when the question comes
        }
    }
    connect(sender_.get(), &AnswerSender::changed, this, &TestRun::stateChanged);
    // The refresh comes after 5100 ms, when elapsed has passed the 5000 ms limit and sendState
    // drops the line. If the link comes back again meanwhile, the clock restarts and the later
    // timer clears the line.
    connect(sender_.get(), &AnswerSender::linkBack, this, [this] {
        linkBack_.start();
        emit stateChanged();
        // A little after the line's time, so that it is gone when the refresh comes.
        QTimer::singleShot(kLinkBackShownMs + 100, this, &TestRun::stateChanged);
    });
}

// The reference points into questions_, which is not resized after construction, so it stays valid
// as long as the run does. A failed fetch throws RequestError to the caller here, unlike in the
// constructor; so does an id that is not in the test.
const RunQuestion& TestRun::withChoices(int questionId) {
    for (RunQuestion& q : questions_) {
        if (q.id != questionId) continue;
        if (!q.choicesFetched) fetchChoices(q);
        return q;
    }
    throw RequestError("Вопрос " + std::to_string(questionId) + " не относится к тесту");
}

// The answer is in the journal before the sender is woken, so the sender finds it there.
void TestRun::confirm(int question, nlohmann::json request) {
    journal_.add(question, std::move(request));
    sender_->wake();
    emit stateChanged();
}

// A second call does nothing, so several ways of ending the run may all call this.
void TestRun::end() {
    if (journal_.runOver()) return;
    journal_.endRun();
    sender_->wake();
}

// Setting the flag before the signal lets a waiting finish dialog see it and close. The journal is
// left as it is.
void TestRun::abandon() {
    abandoned_ = true;
    emit stateChanged();
}

// The first state that applies wins: waiting for login, offline with unsent answers, a backlog,
// then the restored link. The login line appears even when nothing is unsent.
QString TestRun::sendState(bool brief) const {
    const int unsent = journal_.unsent();
    if (sender_->waitsForLogin())
        return QString(brief ? "Ответы ждут входа: %1"
                             : "Сеанс завершён сервером: ответы будут отправлены после входа. Не "
                               "отправлено ответов: %1")
            .arg(unsent);
    if (sender_->offline() && unsent > 0)
        return QString(brief ? "Нет связи с сервером · не отправлено ответов: %1"
                             : "Нет связи с сервером. Не отправлено ответов: %1. Они сохранены на "
                               "этом компьютере и будут отправлены, как только сервер ответит.")
            .arg(unsent);
    // A single unsent answer while online is just one on its way and is not mentioned; two give a
    // line with the count 2.
    if (unsent > 1) return QString("Не отправлено ответов: %1").arg(unsent);
    if (linkBack_.isValid() && linkBack_.elapsed() < kLinkBackShownMs)
        return "Связь с сервером восстановлена";
    return {};
}

void TestRun::finish(QWidget* parent) {
    const auto done = [this] { return journal_.settled() || abandoned_; };
    if (!done()) {
        QDialog wait(parent);
        wait.setObjectName("AnswersWait");
        wait.setWindowTitle("Отправка ответов");
        auto* text = new QLabel(&wait);
        text->setObjectName("AnswersWaitText");
        text->setWordWrap(true);
        text->setMinimumWidth(420);
        auto* leave = new QPushButton("Не ждать", &wait);
        leave->setObjectName("AnswersWaitLeave");
        leave->setToolTip(
            "Ответы останутся на этом компьютере и будут отправлены при следующем "
            "входе в программу");
        connect(leave, &QPushButton::clicked, &wait, &QDialog::reject);
        auto* layout = new QVBoxLayout(&wait);
        layout->addWidget(text);
        layout->addWidget(leave, 0, Qt::AlignRight);
        // Runs on every stateChanged and once by hand, and closes the dialog as soon as there is
        // nothing to wait for.
        const auto show = [&] {
            if (done()) {
                wait.accept();
                return;
            }
            QString state =
                QString("Ответы отправляются на сервер. Осталось: %1.").arg(journal_.unsent());
            if (sender_->waitsForLogin())
                state += "\nСеанс завершён сервером: ответы будут отправлены после входа.";
            else if (sender_->offline())
                state += "\nНет связи с сервером. Ответы сохранены на этом компьютере и будут "
                         "отправлены, как только сервер ответит.";
            text->setText(state);
            wait.adjustSize();  // a line added later is shown whole
        };
        // With the dialog as context object the connection ends when the dialog is destroyed,
        // which matters because the lambda refers to local variables of this block.
        connect(this, &TestRun::stateChanged, &wait, show);
        show();
        // The direct call to show may already have found the run done. Accepting a dialog that is
        // not yet running would not stop a later exec, so the condition is checked again.
        if (!done()) execModal(wait);
    }
    // The text is composed before the journal is removed. An unsettled journal is kept, because
    // its answers still have to be sent at a later login.
    const QString outcome = runOutcome(journal_, false);
    if (journal_.settled()) journal_.remove();
    if (journal_.refusedNumbers().empty() && !journal_.writeOffFailed() && journal_.settled())
        MessageBox::information(outcome);
    else
        MessageBox::warning(outcome);
}

QString runOutcome(const AnswerJournal& journal, bool left) {
    const QString kept =
        QString("Ответы теста «%1», сохранённые на этом компьютере, ").arg(journal.title());
    if (!journal.settled())
        return left ? kept +
                          "пока не отправлены: нет связи с сервером. Они будут отправлены при "
                          "следующем входе в программу."
                    : QString(
                          "Не все ответы записаны на сервер (не отправлено: %1). Они "
                          "сохранены на этом компьютере и будут отправлены при следующем "
                          "входе в программу.")
                          .arg(journal.unsent());
    QString text = left ? kept + "отправлены на сервер." : QString("Тестирование завершено.");
    const auto refused = journal.refusedNumbers();
    // Both values go in through one arg call, so a "%1" inside the refusal text is not taken for a
    // placeholder. Refused questions 2 and 5 are listed as "2, 5".
    if (!refused.empty())
        text += QString(" Сервер не принял ответы на вопросы № %1: %2.")
                    .arg(numbers(refused), journal.refusal());
    // A failed write-off takes the place of the zero-mark sentence, which would be untrue then.
    if (journal.writeOffFailed())
        text += " Записать вопросы без ответов с нулевой оценкой не удалось: " + journal.refusal();
    else if (!refused.empty())
        text += " Эти вопросы записаны с нулевой оценкой.";
    return text;
}

}  // namespace arm::client
