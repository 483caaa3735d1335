#pragma once
// The answers of one pupil's test run, kept on his computer until the server has them. Each
// confirmed answer is written here first (the file replaced atomically), then sent in the
// order given; once the run is over, the questions still without a row on the server are
// written off from the first of them. A journal that a closed or crashed program left behind is
// sent at the pupil's next login; the server alone decides what it still takes.
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace arm::client {

class RemoteConnection;

// What became of one request of a journal.
struct Delivery {
    enum Kind {
        Stored,  // taken now
        AlreadyStored,  // "Ответ на этот вопрос уже записан": taken before (a reply was lost)
        Refused,      // refused for good (time over, test closed...)
        Transient,    // no reply, or the server busy: the same request goes again later
        SessionLost,  // the server ended the session: a login comes first
    };
    Kind kind = Stored;
    QString words;               // the server's or the connection's words
    long retryAfterSeconds = 0;  // when the server asked to be tried again
};

// Sends one request of a journal (a dataset execute) and says what became of it. Runs on any
// thread with its own copy of the connection; ends early once *cancel is true.
Delivery deliver(const RemoteConnection& connection, const nlohmann::json& request,
                 const std::atomic<bool>* cancel = nullptr);

class AnswerJournal {
  public:
    // A new run's journal: the pupil, the test, its title and its questions in the server's
    // order. The file is written at once.
    AnswerJournal(int user, int test, const QString& title, std::vector<int> questions);
    // The journals the pupil's earlier runs left on this computer, but `except` (a file name).
    static std::vector<AnswerJournal> leftBy(int user, const QString& except = {});
    // The folder of the journals: "answers" in the user's data folder.
    static QString folder();

    // A confirmed answer, written to the file before it returns: the request that stores it.
    void add(int question, nlohmann::json request);
    // The run is over (answered to the end, broken off, time up, the program gone): the
    // questions left without a row get the write-off once the answers are settled.
    void endRun();

    // The next request to send; none once everything is settled.
    std::optional<nlohmann::json> next() const;
    // What became of the request next() gave (Stored, AlreadyStored or Refused; the others
    // leave it to be sent again).
    void apply(const Delivery& delivery);

    int unsent() const;  // confirmed answers the server does not have yet
    bool settled() const { return !next().has_value(); }
    bool runOver() const { return runOver_; }
    // Numbers (from 1) of the questions whose answers the server refused, with its words.
    std::vector<int> refusedNumbers() const;
    const QString& refusal() const { return refusal_; }
    // The write-off was refused too: some questions have no row.
    bool writeOffFailed() const { return writeOff_ == "failed"; }
    const QString& title() const { return title_; }
    const QString& fileName() const { return fileName_; }
    // The journal has done its work: the file goes.
    void remove();

  private:
    explicit AnswerJournal(const nlohmann::json& saved, const QString& fileName);
    struct Answer {
        int question;
        nlohmann::json request;  // null for a question found stored by the write-off
        QString state;           // "unsent", "stored", "refused"
    };
    bool isStored(int question) const;
    std::optional<int> firstWithoutRow() const;
    nlohmann::json writeOffRequest(int fromQuestion) const;
    void save() const;

    int user_;
    int test_;
    QString title_;
    std::vector<int> questions_;
    std::vector<Answer> answers_;
    bool runOver_ = false;
    QString writeOff_ = "none";  // "none", "done", "failed"
    QString refusal_;
    QString fileName_;
};

}  // namespace arm::client
