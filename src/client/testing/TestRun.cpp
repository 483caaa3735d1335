#include "TestRun.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include "HtmlView.h"
#include "RetryPause.h"
#include "RunDialogs.h"
#include "core/text.h"
#include "data/Dataset.h"
#include "data/TDataForm.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"

namespace arm::client {

namespace {

constexpr int kLinkBackShownMs = 5000;
// A healthy start or end takes a moment: its window shows only when it lasts longer.
constexpr int kLoadingShownAfterMs = 300;
constexpr int kAnswersWaitShownAfterMs = 1500;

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

// Lets the program run for up to `ms` while `going` holds; returns whether it still holds.
bool waitWhile(int ms, const GoOn& going) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!going() || clock.elapsed() >= ms) loop.quit();
    });
    check.start(50);
    if (going()) loop.exec();
    return going();
}

// Runs `read` until it succeeds: a try that reached no server (or a busy one) is repeated after
// the answer sender's pause while `goOn` holds, `waiting` telling the pupil why. False when the
// run ended first; a refusal for good is thrown.
bool readPatiently(const std::function<void()>& read, const GoOn& goOn, const Waiting& waiting) {
    for (int failures = 1; goOn(); ++failures) {
        try {
            read();
            if (failures > 1) waiting({});
            return true;
        } catch (const SessionEnded&) {
            throw;
        } catch (const RequestError& e) {
            if (!e.transient()) throw;
            const int pause = retryPauseMs(failures, e.retryAfterSeconds);
            waiting(QString("%1\nСледующая попытка через %2.")
                        .arg(QString::fromUtf8(e.what()).section('\n', 0, 0),
                             QString::fromStdString(waitInWords(pause / 1000))));
            waitWhile(pause, goOn);
        }
    }
    return false;
}

// Where the unsent answers wait, in the pupil's words: on this computer, to go once the server
// answers (`orAtLogin`: or at the next login); or, with the journal not written, in the running
// program alone.
QString whereAnswersWait(const AnswerJournal& journal, bool orAtLogin) {
    if (!journal.onDisk())
        return "Сохранить их на этом компьютере не удалось (" + journal.diskError() +
               "): не закрывайте программу, пока они не будут отправлены.";
    return QString(
               "Они сохранены на этом компьютере и будут отправлены, как только сервер "
               "ответит") +
           (orAtLogin ? ", или при следующем входе в программу." : ".");
}

}  // namespace

TestRun::TestRun(int user, int test, const QString& title, QObject* parent)
    : QObject(parent),
      user_(user),
      journal_(user, test, title),
      lock_(AnswerJournal::lockName(journal_.fileName())),
      sender_(std::make_unique<AnswerSender>(journal_, DataForm->connection(),
                                             [user] { return DataForm->userID == user; })) {
    lock_.tryLock(0);
    connect(sender_.get(), &AnswerSender::changed, this, &TestRun::stateChanged);
    connect(sender_.get(), &AnswerSender::linkBack, this, [this] {
        linkBack_.start();
        emit stateChanged();
        // A little after the line's time, so that it is gone when the refresh comes.
        QTimer::singleShot(kLinkBackShownMs + 100, this, &TestRun::stateChanged);
    });
}

TestRun::Start TestRun::load(QWidget* parent, const GoOn& goOn) {
    keptOrTold();
    TestLoadingWindow window(journal_.title(), parent);
    QTimer::singleShot(kLoadingShownAfterMs, &window, [&window] { window.show(); });
    const GoOn going = [&] { return goOn() && !window.brokenOff(); };
    const Waiting waiting = [&](const QString& why) { window.setWaiting(why); };
    Dataset& questions = DataForm->dataset("Questions");
    try {
        const bool came = readPatiently(
            [&] {
                questions.close();
                questions.setParam("IdThemeLearning", journal_.test());
                questions.open();
            },
            going, waiting);
        if (!came) return Start::Ended;
    } catch (const RequestError& e) {
        if (e.status != kRunOverStatus || dynamic_cast<const SessionEnded*>(&e) != nullptr) throw;
        // The test closed since it was chosen: nothing was recorded, nothing is written off.
        journal_.remove();
        window.hide();
        MessageBox::information(QString::fromUtf8(e.what()) + ".");
        return Start::Refused;
    }
    questions_ = readQuestions(questions);
    journal_.setQuestions(idsOf(questions_));
    keptOrTold();
    // The choices and pictures of every question, while the link holds; a choice list that
    // could not be had is fetched again, patiently, when its question comes.
    bool linkHolds = true;
    for (std::size_t i = 0; i < questions_.size() && going(); ++i) {
        window.setProgress(static_cast<int>(i), static_cast<int>(questions_.size()));
        HtmlView::prefetch(questions_[i].html);
        if (questions_[i].kind <= 1 || !linkHolds) continue;
        try {
            fetchChoices(questions_[i]);
        } catch (const SessionEnded&) {
            throw;
        } catch (const RequestError&) {
            linkHolds = false;
        }
    }
    return going() ? Start::Loaded : Start::Ended;
}

const RunQuestion* TestRun::withChoices(int questionId, const GoOn& goOn, const Waiting& waiting) {
    for (RunQuestion& q : questions_) {
        if (q.id != questionId) continue;
        if (!q.choicesFetched && !readPatiently([&] { fetchChoices(q); }, goOn, waiting))
            return nullptr;
        return &q;
    }
    throw RequestError("Вопрос " + std::to_string(questionId) + " не относится к тесту");
}

void TestRun::confirm(int question, bool free, const std::string& value) {
    journal_.add(question, free, value);
    keptOrTold();
    sender_->wake();
    emit stateChanged();
}

void TestRun::keptOrTold() {
    if (journal_.onDisk()) {
        diskTroubleTold_ = false;
        return;
    }
    if (diskTroubleTold_) return;
    diskTroubleTold_ = true;
    emit journalTrouble(journalTroubleText(journal_));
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

QString TestRun::sendState(bool brief, bool nearEnd) const {
    const int unsent = journal_.unsent();
    const QString kept = " " + whereAnswersWait(journal_, false);
    // Near the end of a timed run the pupil learns that the server's clock decides.
    const QString inTime =
        nearEnd ? QString(
                      " Ответы засчитываются, только если дойдут до сервера вовремя: вскоре "
                      "после окончания времени тестирования сервер их уже не примет.")
                : QString();
    QStringList lines;
    if (sender_->waitsForLogin())
        lines.append(QString(brief ? "Ответы ждут входа: %1"
                                   : "Сеанс завершён: ответы будут отправлены после входа. Не "
                                     "отправлено ответов: %1.")
                         .arg(unsent));
    else if (sender_->offline() && unsent > 0)
        lines.append(brief
                         ? QString("Нет связи с сервером · не отправлено ответов: %1").arg(unsent)
                         : QString("Нет связи с сервером. Не отправлено ответов: %1.").arg(unsent) +
                               kept + inTime);
    else if (unsent > 1)
        lines.append(QString("Не отправлено ответов: %1").arg(unsent));
    else if (!journal_.onDisk())
        lines.append(brief ? QString("Ответы не сохраняются на этом компьютере")
                           : "Ответы не удаётся сохранить на этом компьютере: " +
                                 journal_.diskError() + ".");
    else if (linkBack_.isValid() && linkBack_.elapsed() < kLinkBackShownMs)
        lines.append("Связь с сервером восстановлена");
    if (const QString refused = journal_.lastSingleRefusal(); !refused.isEmpty() && !brief)
        lines.append("Сервер не принял ответ на вопрос " + refused +
                     " Этот вопрос будет записан с нулевой оценкой.");
    return lines.join("\n");
}

bool TestRun::finish(QWidget* parent) {
    const GoOn waitingForServer = [this] { return !journal_.settled() && !abandoned_; };
    bool left = false;
    if (!waitWhile(kAnswersWaitShownAfterMs, waitingForServer)) {
        // settled in a moment: nothing to show
    } else {
        AnswersWaitWindow wait(
            journal_.onDisk()
                ? "Не ждать отправки ответов? " + whereAnswersWait(journal_, true)
                : "Не ждать отправки ответов? Сохранить их на этом компьютере не удалось (" +
                      journal_.diskError() +
                      "): если закрыть программу до их отправки, они будут потеряны.",
            parent);
        const auto show = [&] {
            if (!waitingForServer()) {
                wait.accept();
                return;
            }
            const int unsent = journal_.unsent();
            QString state =
                unsent > 0 ? QString("Ответы отправляются на сервер. Осталось: %1.").arg(unsent)
                           : QString("Вопросы без ответа записываются с нулевой оценкой.");
            if (sender_->waitsForLogin())
                state += "\nСеанс завершён: ответы будут отправлены после входа.";
            else if (sender_->offline())
                state +=
                    "\nНет связи с сервером. Ответы будут отправлены, как только сервер "
                    "ответит.";
            wait.setState(state);
        };
        connect(this, &TestRun::stateChanged, &wait, show);
        show();
        if (waitingForServer()) left = execModal(wait) != QDialog::Accepted && waitingForServer();
    }
    if (journal_.settled()) journal_.remove();
    return left;
}

void TestRun::tell() const {
    tellOutcome(journal_, false);
}

void tellOutcome(const AnswerJournal& journal, bool left) {
    const QString outcome = runOutcome(journal, left);
    if (journal.settled() && !journal.troubled())
        MessageBox::information(outcome);
    else
        MessageBox::warning(outcome);
}

QString journalTroubleText(const AnswerJournal& journal) {
    return "Ответы теста «" + journal.title() +
           "» не удаётся сохранить на этом компьютере: " + journal.diskError() +
           ". Они отправляются на сервер сразу; не закрывайте программу, пока все ответы не "
           "будут отправлены.";
}

QString runOutcome(const AnswerJournal& journal, bool left) {
    const QString test = "«" + journal.title() + "»";
    if (!journal.settled()) {
        if (left)
            return "Ответы теста " + test +
                   ", сохранённые на этом компьютере, пока не отправлены: нет связи с сервером. "
                   "Они будут отправлены при следующем входе в программу.";
        const QString kept = whereAnswersWait(journal, true);
        return QString(
                   "Тестирование %1 завершено, но не все ответы записаны на сервер (не "
                   "отправлено: %2). ")
                   .arg(test)
                   .arg(journal.unsent()) +
               kept;
    }
    const QString report = journal.questionsReport();
    // A journal left behind is said to have been sent only when this program sent answers of
    // it: one whose answers the server already had (or whose rest was refused) ends the run.
    const QString head =
        !journal.questionsKnown() || (left && journal.sentHere() == 0)
            ? "Тестирование " + test + " завершено."
        : left             ? "Ответы теста " + test + ", сохранённые на этом компьютере, отправлены на сервер."
        : report.isEmpty() ? QString("Тестирование завершено.")
                           : "Тестирование " + test + " завершено.";
    return report.isEmpty() ? head : head + "\n" + report;
}

}  // namespace arm::client
