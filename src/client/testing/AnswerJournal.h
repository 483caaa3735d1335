#pragma once
// The answers of one pupil's test run, kept on his computer until the server has them. The
// journal exists before the run's first request that can record an attempt; each confirmed
// answer is written here first (the file replaced whole and on the disk before the pupil is
// told it is kept), then sent in the order given; once the run is over, the questions still
// without a row on the server are written off. A journal that a closed or crashed program left
// behind is sent at its pupil's next login: only the answers of its own test and pupil, and the
// write-off the journal makes itself; the server alone decides what it still takes.
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace arm::client {

class RemoteConnection;

// A free answer is at most this many characters long.
constexpr int kMaxAnswerLength = 500;
// The status of a refusal that ends the run (time over, the test closed or never started), as
// against one that concerns a single answer.
constexpr long kRunOverStatus = 410;

// What became of one request of a journal.
struct Delivery {
    enum Kind {
        Stored,  // taken now
        AlreadyStored,  // "Ответ на этот вопрос уже записан": taken before (a reply was lost)
        Refused,      // refused for good: this answer, or (endsRun) the whole run
        Transient,    // no reply, or the server busy: the same request goes again later
        SessionLost,  // the server ended the session: a login comes first
    };
    Kind kind = Stored;
    QString words;               // the server's or the connection's words
    long retryAfterSeconds = 0;  // when the server asked to be tried again
    bool endsRun = false;        // the refusal ends the run (time over, the test closed)
};

// Sends one request of a journal (a dataset execute) and says what became of it.
Delivery deliver(const RemoteConnection& connection, const nlohmann::json& request);
// What became of such a request, from the error it failed with (none: stored).
Delivery deliveryOf(std::exception_ptr failed);

class AnswerJournal;

// The journals a pupil's earlier runs left on this computer, and what the pupil is to be told of
// the files that could not be taken (damaged, too large, another pupil's); those are moved aside
// so that they are told once.
struct LeftJournals {
    std::vector<AnswerJournal> journals;
    QStringList problems;
};

class AnswerJournal {
  public:
    // A new run's journal: the pupil, the test and its title; the questions come later. The
    // file is written at once (onDisk() says whether it could be).
    AnswerJournal(int user, int test, const QString& title);
    // The journals the pupil's earlier runs left, but those a live run holds (locked).
    static LeftJournals leftBy(int user);
    // The folder of the journals: "answers" in the user's data folder, the OS user's alone.
    static QString folder();
    // The lock a live run holds on its journal.
    static QString lockName(const QString& fileName);
    // The request that stores an answer: the chosen answers' ids ("12,15") of a choice
    // question, or the text of a free answer.
    static nlohmann::json answerRequest(int user, int test, int question, bool free,
                                        const std::string& value);

    // The run's questions in the server's order, once they came.
    void setQuestions(std::vector<int> questions);
    bool questionsKnown() const { return questions_.has_value(); }
    // A confirmed answer, written to the file before it returns.
    void add(int question, bool free, const std::string& value);
    // The run is over (answered to the end, broken off, time up, the program gone): the
    // questions left without a row get the write-off once the answers are settled.
    void endRun();

    // The next request to send; none once everything is settled.
    std::optional<nlohmann::json> next() const;
    // What became of the request next() gave (Stored, AlreadyStored or Refused; the others
    // leave it to be sent again).
    void apply(const Delivery& delivery);

    int unsent() const;                         // confirmed answers the server does not have yet
    int sentHere() const { return sentHere_; }  // answers this program has delivered
    bool settled() const { return !next().has_value(); }
    bool runOver() const { return runOver_; }
    // Something the server refused for good, or the write-off that could not be made.
    bool troubled() const;
    // The last write reached the disk; otherwise why not, in the pupil's words.
    bool onDisk() const { return diskError_.isEmpty(); }
    const QString& diskError() const { return diskError_; }
    int user() const { return user_; }
    int test() const { return test_; }
    const QString& title() const { return title_; }
    // The last answer the server refused on its own (the run went on), as "№ 2: its words";
    // "" when there is none.
    QString lastSingleRefusal() const;
    const QString& fileName() const { return fileName_; }
    // What became of each question, in the pupil's words ("" when all went as it should).
    QString questionsReport() const;
    // The journal has done its work: the file goes, and is not written again.
    void remove();

  private:
    AnswerJournal(const nlohmann::json& saved, const QString& fileName, int& dropped);
    struct Answer {
        int question;
        nlohmann::json request;  // null for a question found stored by the write-off
        QString state;           // "unsent", "stored", "refused"
        QString words;           // why it was refused
    };
    const Answer* answerTo(int question) const;
    bool isStored(int question) const;
    std::optional<int> firstWithoutRow() const;
    bool writeOffDue() const;
    std::optional<nlohmann::json> admitted(const nlohmann::json& request) const;
    bool save();

    int user_;
    int test_;
    QString title_;
    std::optional<std::vector<int>> questions_;  // none until the server gave them
    std::vector<Answer> answers_;
    bool runOver_ = false;
    QString writeOff_ = "none";  // "none", "done", "failed"
    QString refusal_;            // why the write-off failed
    QString fileName_;
    QString diskError_;
    bool removed_ = false;
    int sentHere_ = 0;
};

}  // namespace arm::client
