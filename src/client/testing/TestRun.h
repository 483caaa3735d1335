#pragma once
// One pupil's run of a test: its questions with their choices and pictures, fetched at the
// start so that the run goes on through an outage; the journal of confirmed answers and the
// sender that delivers it; the wait for the last answers at the end and what the pupil is told.
#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "AnswerJournal.h"
#include "AnswerSender.h"

namespace arm::client {

struct RunQuestion {
    int id = 0;
    int kind = 1;  // 1 free answer, 2 one choice, 3 several
    QString html;  // pictures pointed at the document server
    QStringList choices;
    std::vector<int> choiceIds;
    bool choicesFetched = false;
};

// Whether the run may still wait for the server (its time not over, the pupil not gone).
using GoOn = std::function<bool()>;
// Tells the pupil why the run waits ("" once it goes on).
using Waiting = std::function<void(const QString&)>;

class TestRun : public QObject {
    Q_OBJECT
  public:
    // A new run of the pupil's test. Its journal is written and locked now, before any request
    // of the run.
    TestRun(int user, int test, const QString& title, QObject* parent = nullptr);

    enum class Start {
        Loaded,   // the questions came (with every choice list and picture that could be had)
        Refused,  // the server refused the run for good; the pupil has been told
        Ended,    // the time ran out or the pupil broke off before the questions came
    };
    // Fetches the questions (which records the attempt; asked again, the server gives the same
    // run), their choices and pictures, showing the loading window meanwhile. A try that reaches
    // no server is repeated with the answer sender's pauses while `goOn` holds.
    Start load(QWidget* parent, const GoOn& goOn);

    int user() const { return user_; }
    const std::vector<RunQuestion>& questions() const { return questions_; }
    // The question's choices, fetched now if the start could not, with the same retries;
    // nullptr when the run ended first.
    const RunQuestion* withChoices(int questionId, const GoOn& goOn, const Waiting& waiting);

    // A confirmed answer: into the journal, then on its way.
    void confirm(int question, bool free, const std::string& value);
    // No more answers come: the questions left without one are written off after the answers.
    void end();
    // The pupil who ran it is not logged in any more: what is unsent waits for his next login.
    void abandon();
    // The run cannot go on: the server refused it for good, or the pupil left.
    bool stopped() const { return abandoned_ || journal_.runOver(); }

    // Waits for the journal to settle (the wait shows when it lasts), unless the pupil chooses
    // not to wait. True when he left with answers still unsent: the sender goes on while the
    // program runs. A settled journal goes.
    bool finish(QWidget* parent);
    // Says what became of the run.
    void tell() const;
    // What the question window (or, `brief`, the status bar) says about the answers on their
    // way ("" when there is nothing to say); `nearEnd` in the last minutes of a timed run.
    QString sendState(bool brief = false, bool nearEnd = false) const;

    AnswerJournal& journal() { return journal_; }
    AnswerSender& sender() { return *sender_; }

  signals:
    void stateChanged();
    // A write of the journal failed: the answers are not kept on this computer.
    void journalTrouble(const QString& words);

  private:
    void keptOrTold();

    int user_;
    std::vector<RunQuestion> questions_;
    AnswerJournal journal_;
    QLockFile lock_;  // held while the run lives: no login replays its journal meanwhile
    std::unique_ptr<AnswerSender> sender_;
    QElapsedTimer linkBack_;  // since the link came back
    bool abandoned_ = false;
    bool diskTroubleTold_ = false;
};

// What became of a journal, in the pupil's words: of the run just ended, or of one an earlier
// program left (`left`).
QString runOutcome(const AnswerJournal& journal, bool left);

// Tells the pupil what became of a journal: information when all went well, else a warning.
void tellOutcome(const AnswerJournal& journal, bool left);

// The pupil's words for a journal that cannot be kept on this computer.
QString journalTroubleText(const AnswerJournal& journal);

}  // namespace arm::client
