// The test run of the main window: the choice of a test, the question loop, the countdown of a
// timed test and the write-off of a broken-off run; and the personal results window.
#include <QDateTime>

#include <QPalette>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <memory>

#include "TMainForm.h"
#include "accounts/TFormCheckauthorization.h"
#include "core/test_report.h"
#include "data/TDataForm.h"
#include "testing/TFormAnswer.h"
#include "testing/TFormTestUser.h"
#include "testing/TFormTestUserView.h"
#include "testing/TestRun.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"

namespace arm::client {

namespace {
// The last minutes of a timed run, when the pupil is told that late answers do not count.
constexpr int kNearEndSeconds = 5 * 60;
}  // namespace

void TMainForm::N16Click() {
    if (!guard("N16")) return;
    Dataset& themes = DataForm->dataset("themelearning");
    TFormTestUser dialog(themes, this);
    FormTestUser = &dialog;
    // Whatever ends the run (its end, a break-off, the countdown, a failed request) leaves no
    // run behind: no countdown, no question window, the run's datasets closed.
    struct EndOfRun {
        TMainForm* form;
        ~EndOfRun() { form->endRun(); }
    } endOfRun{this};

    themes.close();
    themes.setParam("usersID", DataForm->userID);
    themes.setParam("usersID1", DataForm->userID);
    themes.open();
    themes.first();
    if (themes.recordCount() == 0) {
        dialog.DBLookupComboBox1->setEnabled(false);
        dialog.BitBtn1->setEnabled(false);
        MessageBox::information("Нет доступных тестов");
    }
    dialog.setKeyValue(themes.asInteger("Id"));
    dialog.StaticText1->setFixedHeight(85);
    if (execModal(dialog) != QDialog::Accepted) return;
    if (isTesting()) {
        MessageBox::information(
            "Вы уже проходили тестирование в текущем учебном году по выбранному направлению.");
        return;
    }
    duration = themes.asInteger("duration");
    const bool timed = themes.asInteger("LimitTime") == 1;
    if (timed) StartTimer();
    // From here the time limit ends the run, its loading included.
    LimitTimeTest = true;
    run_ = std::make_unique<TestRun>(DataForm->userID, dialog.keyValue(),
                                     themes.asString("BodyTheme"));
    connect(run_.get(), &TestRun::stateChanged, this, &TMainForm::showSendState);
    connect(run_.get(), &TestRun::journalTrouble, this,
            [](const QString& words) { MessageBox::warning(words); });
    connect(&run_->sender(), &AnswerSender::refused, this, [this](const QString&, bool endsRun) {
        if (endsRun && FormAnswer != nullptr) FormAnswer->endNow();
    });
    // The login is asked for once the sender's report has been handled.
    connect(&run_->sender(), &AnswerSender::sessionLost, this, [this](const QString& words) {
        QTimer::singleShot(0, this, [this, words] { runGuarded([&] { loginDuringRun(words); }); });
    });
    const TestRun::Start start = run_->load(this, [this] { return runGoesOn(); });
    if (start == TestRun::Start::Refused) return;
    Dataset& questions = DataForm->dataset("Questions");
    const int count = static_cast<int>(run_->questions().size());
    bool brokenOff = start == TestRun::Start::Ended;
    for (int number = 1; number <= count && !brokenOff && !run_->stopped(); ++number) {
        const RunQuestion& question = run_->questions()[number - 1];
        TFormAnswer window(this);
        FormAnswer = &window;
        window.ProgressBar1->setMaximum(count);
        window.ProgressBar1->setValue(number);
        window.Label1->setText(QString("Вопрос № %1 из %2").arg(number).arg(count));
        window.WebBrowser1->write(question.html);
        window.setWindowTitle(themes.asString("BodyTheme"));
        questions.setRecNo(number - 1);
        if (question.kind <= 1) {
            createAnswer1(question.id);
            window.Panel4->setText("Изложи ответ в свободной форме (не более 500 символов)");
        } else if (question.kind == 2) {
            createAnswer2(question.id);
            window.Panel4->setText("Выбери ОДИН правильный ответ");
        } else {
            createAnswer3(question.id);
            window.Panel4->setText("Выбери ВСЕ правильные ответы");
        }
        showSendState();
        // The end (the time, a refusal of the run) closes whatever was being prepared: no
        // question shows after it.
        const bool answered =
            runGoesOn() && !window.brokenOff() && execModal(window) == QDialog::Accepted;
        if (answered) writeData();
        FormAnswer = nullptr;
        brokenOff = !answered;
    }
    if (brokenOff) {
        LimitTimeTest = false;
        abortTest();
    }
    run_->end();
    questions.close();
    StopTimer();
    const bool left = run_->finish(this);
    // Each pupil is told of his own run only.
    if (DataForm->userID == run_->user() || DataForm->userID <= 0) run_->tell();
    if (left) keepSending(std::move(run_));
}

bool TMainForm::runGoesOn() const {
    return LimitTimeTest && run_ && !run_->stopped();
}

void TMainForm::keepSending(std::unique_ptr<TestRun> run) {
    TestRun* sending = run.get();
    sendingRuns_.push_back(std::move(run));
    connect(sending, &TestRun::stateChanged, this, [this, sending] {
        if (!sending->journal().settled()) return showSendState();
        sending->journal().remove();
        sendingDone_ = "Ответы теста «" + sending->journal().title() + "» отправлены на сервер";
        QTimer::singleShot(10000, this, [this] {
            sendingDone_.clear();
            showSendState();
        });
        // Not inside its own signal.
        QTimer::singleShot(0, this, [this, sending] {
            std::erase_if(sendingRuns_, [&](const auto& r) { return r.get() == sending; });
            showSendState();
        });
    });
    sending->sender().wake();
    showSendState();
}

void TMainForm::settleRunsForPupil() {
    const int user = DataForm->userID;
    if (user <= 0) return;  // nobody yet: the runs wait for their pupil
    if (run_ && run_->user() != user) {
        // Another pupil logged in: the first pupil's run windows go before anything of hers
        // shows; his journal stays his, for his next login.
        run_->abandon();
        if (FormAnswer != nullptr) FormAnswer->endNow();
        LimitTimeTest = false;
        StopTimer();  // his countdown too
    }
    std::erase_if(sendingRuns_, [&](const auto& r) { return r->user() != user; });
    for (auto& r : sendingRuns_) r->sender().resume();
    showSendState();
}

void TMainForm::endRun() {
    FormAnswer = nullptr;
    LimitTimeTest = false;
    StopTimer();
    if (run_) {
        // What is still unsent stays on this computer for the pupil's next login.
        run_->end();
        run_.reset();
    }
    HtmlView::forgetPictures();
    showSendState();
    if (DataForm == nullptr) return;
    DataForm->dataset("Questions").close();
    DataForm->dataset("themelearning").close();
    FormTestUser = nullptr;
}

bool TMainForm::isTesting() {
    Dataset& tested = DataForm->dataset("isTesting");
    tested.close();
    tested.setParam("idtheme", FormTestUser->keyValue());
    tested.setParam("idtheme1", FormTestUser->keyValue());
    tested.setParam("userID", DataForm->userID);
    tested.open();
    const bool result = tested.asInteger("yes") > 0;
    tested.close();
    return result;
}

void TMainForm::StartTimer() {
    // A fixed end time keeps late ticks from stretching the test: a duration of 45 gives an end
    // 2700 seconds from now. The cast makes the multiplication 64-bit.
    msStop = QDateTime::currentDateTime().addSecs(static_cast<qint64>(duration) * 60);
    Panel2->show();
    Timer1->start();
}

void TMainForm::Timer1Timer() {
    const QDateTime now = QDateTime::currentDateTime();
    if (!msStop.isValid() || now > msStop) {
        StopTimer();
        return;
    }
    const qint64 remaining = now.msecsTo(msStop);
    // The red of the last minutes stands on a near-black banner, readable at 5:1.
    Panel2->setStyleSheet(
        countdownIsRed(remaining)
            ? "QLabel { background: #1a0000; font-weight: bold; color: #FF0000; }"
            : "QLabel { background: #1f3b73; font-weight: bold; color: #FFFFFF; }");
    const QString text = QString::fromStdString(countdownText(remaining));
    Panel2->setText(text);
    statusPanels[2]->setText(text);
    if (run_ && now.secsTo(msStop) < kNearEndSeconds) showSendState();
}

void TMainForm::StopTimer() {
    Timer1->stop();
    Panel2->hide();
    statusPanels[2]->clear();
    if (!LimitTimeTest || DataForm == nullptr) return;
    Dataset& themes = DataForm->dataset("themelearning");
    if (themes.active() && themes.asInteger("LimitTime") == 1) {
        // Cleared before endNow, so that a further StopTimer call returns early and does not end a
        // window twice.
        LimitTimeTest = false;
        if (FormAnswer != nullptr) FormAnswer->endNow();  // the run treats it as broken off
    }
}

// Ends the run: the question broken off on and every later one are written off, in one
// request, once the answers before them are stored.
void TMainForm::abortTest() {
    run_->end();
}

void TMainForm::createAnswer1(int) {
    FormAnswer->showFreeAnswer();
}

void TMainForm::createAnswer2(int questionId) {
    showChoicesOf(questionId, false);
}

void TMainForm::createAnswer3(int questionId) {
    showChoicesOf(questionId, true);
}

// The choices come from the run; when they could not be had at its start, the question shows
// that it is loading them while they are asked for again, until the run ends.
void TMainForm::showChoicesOf(int questionId, bool several) {
    TFormAnswer* window = FormAnswer;
    const RunQuestion* question = run_->withChoices(
        questionId, [this, window] { return runGoesOn() && !window->brokenOff(); },
        [window](const QString& why) { window->showLoading(why); });
    if (question != nullptr) window->showChoices(several, question->choices, question->choiceIds);
}

// Records the confirmed answer (the free text, or the chosen answers, which the server scores):
// first in the run's journal on this computer, then on its way to the server.
void TMainForm::writeData() {
    const RunQuestion& question = run_->questions()[DataForm->dataset("Questions").recNo()];
    const bool free = FormAnswer->kind <= 1;
    run_->confirm(
        question.id, free,
        (free ? FormAnswer->Memo1->toPlainText() : FormAnswer->chosenIds()).toStdString());
}

void TMainForm::showSendState() {
    // Only the pupil logged in (or, while nobody is, the one who was) hears of his answers.
    const bool runIsHis = run_ && (DataForm->userID <= 0 || run_->user() == DataForm->userID);
    QString brief = runIsHis ? run_->sendState(true) : QString();
    for (const auto& sending : sendingRuns_)
        if (brief.isEmpty()) brief = sending->sendState(true);
    if (brief.isEmpty()) brief = sendingDone_;
    answersPanel->setText(brief);
    answersPanel->setVisible(!brief.isEmpty());
    const bool nearEnd =
        Timer1->isActive() && QDateTime::currentDateTime().secsTo(msStop) < kNearEndSeconds;
    if (FormAnswer != nullptr && runIsHis)
        FormAnswer->showSendState(run_->sendState(false, nearEnd),
                                  run_->sender().offline() || run_->sender().waitsForLogin() ||
                                      !run_->journal().onDisk());
}

void TMainForm::loginDuringRun(const QString& words) {
    if (!run_) return;
    const int user = run_->user();
    MessageBox::error(words);
    sessionEnded();
    for (;;) {
        runGuarded([this] { N2Click(); });
        // The same pupil resumes the run. A failed login leaves nobody logged in but the dialog
        // accepted, so the login is asked for again; cancelling it or logging in as someone else
        // leaves the loop.
        if (DataForm->userID == user) {
            run_->sender().resume();
            return;
        }
        // Another pupil, or none: this run cannot go on.
        if (DataForm->userID > 0 || FormCheckauthorization->result() != QDialog::Accepted) break;
    }
    run_->abandon();
    if (FormAnswer != nullptr) FormAnswer->endNow();
}

void TMainForm::sendLeftAnswers() {
    LeftJournals left = AnswerJournal::leftBy(DataForm->userID);
    for (const QString& problem : left.problems) MessageBox::warning(problem);
    for (AnswerJournal& journal : left.journals) {
        for (auto request = journal.next(); request; request = journal.next()) {
            const Delivery delivery = deliver(DataForm->connection(), *request);
            if (delivery.kind == Delivery::Transient || delivery.kind == Delivery::SessionLost)
                break;
            journal.apply(delivery);
        }
        if (journal.settled()) journal.remove();
        tellOutcome(journal, true);
    }
}

void TMainForm::N17Click() {
    if (!guard("N17")) return;
    if (Search_Window("FormTestUserView")) return;
    // The unique_ptr frees the window if FormCreate throws; release() hands it to showChild only
    // once it is filled.
    auto view = std::make_unique<TFormTestUserView>();
    view->FormCreate();
    showChild(view.release());
}

}  // namespace arm::client
