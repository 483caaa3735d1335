#pragma once
// One pupil's run of a test: its questions with their choices and pictures, fetched at the
// start so that the run goes on through an outage; the journal of confirmed answers and the
// sender that delivers it; the wait for the last answers at the end and what the pupil is told.
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

#include "AnswerJournal.h"
#include "AnswerSender.h"

namespace arm::client {

class Dataset;

struct RunQuestion {
    int id = 0;
    int kind = 1;  // 1 free answer, 2 one choice, 3 several
    QString html;  // pictures pointed at the document server
    QStringList choices;
    std::vector<int> choiceIds;
    bool choicesFetched = false;
};

class TestRun : public QObject {
    Q_OBJECT
  public:
    // `questions` is open (opening it recorded the attempt); their choices and pictures are
    // fetched now. A choice list that could not be fetched is fetched again when shown.
    TestRun(int user, int test, const QString& title, Dataset& questions,
            QObject* parent = nullptr);

    int user() const { return user_; }
    const std::vector<RunQuestion>& questions() const { return questions_; }
    // The question's choices, fetched now if the start could not.
    const RunQuestion& withChoices(int questionId);

    // A confirmed answer: into the journal, then on its way.
    void confirm(int question, nlohmann::json request);
    // No more answers come: the questions left without one are written off after the answers.
    void end();
    // The pupil who ran it is not logged in any more: what is unsent waits for his next login.
    void abandon();
    // The run cannot go on: the server refused an answer for good, or the pupil left.
    bool stopped() const { return abandoned_ || !journal_.refusedNumbers().empty(); }

    // Waits for the journal to settle, showing the count, unless the pupil chooses not to
    // wait; then says what became of the run (the journal goes once settled).
    void finish(QWidget* parent);
    // What the question window (or, `brief`, the status bar) says about the answers on their
    // way ("" when there is nothing to say).
    QString sendState(bool brief = false) const;

    AnswerJournal& journal() { return journal_; }
    AnswerSender& sender() { return *sender_; }

  signals:
    void stateChanged();

  private:
    int user_;
    std::vector<RunQuestion> questions_;
    AnswerJournal journal_;
    std::unique_ptr<AnswerSender> sender_;
    QElapsedTimer linkBack_;  // since the link came back
    bool abandoned_ = false;
};

// What became of a journal, in the pupil's words: of the run just ended, or of one an earlier
// program left (`left`).
QString runOutcome(const AnswerJournal& journal, bool left);

}  // namespace arm::client
