/*
 * Keeps a test run's answers in a JSON file and decides what goes to the server next. A caller
 * takes a request from next(), passes it to deliver() and hands the outcome to apply(), which
 * moves the answer or the write-off to its new state. Unsent answers come first, in the order
 * given; the write-off follows only when the run is over and a question still has no row. Changes
 * of state are saved at once, so leftBy() can rebuild the journal after a crash.
 */
#include "AnswerJournal.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#include "data/RemoteConnection.h"

namespace arm::client {

namespace {

// The server's words for an answer it already has.
const char kAlreadyStored[] = "Ответ на этот вопрос уже записан";

}  // namespace

// Turns the outcome of the call into a value, so that no std::exception leaves the thread it runs
// on. It does not touch the journal; the caller passes the result to apply().
Delivery deliver(const RemoteConnection& connection, const nlohmann::json& request,
                 const std::atomic<bool>* cancel) {
    try {
        connection.post("execute", request, 0, cancel);
        return {Delivery::Stored, {}};
    } catch (const SessionEnded& e) {
        return {Delivery::SessionLost, QString::fromUtf8(e.what())};
    } catch (const RequestError& e) {
        const QString words = QString::fromUtf8(e.what());
        // The match is on the exact text, so the constant must stay identical to the server's
        // words. Otherwise a repeat after a lost reply would fall through to the branches below
        // and could count as refused.
        if (words == kAlreadyStored) return {Delivery::AlreadyStored, words};
        if (e.transient()) return {Delivery::Transient, words, e.retryAfterSeconds};
        return {Delivery::Refused, words};
    } catch (const std::exception& e) {
        // A failure of another kind says nothing about the answer itself, so the request is kept
        // and tried again.
        return {Delivery::Transient, QString::fromUtf8(e.what())};
    }
}

QString AnswerJournal::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/answers";
}

AnswerJournal::AnswerJournal(int user, int test, const QString& title, std::vector<int> questions)
    : user_(user),
      test_(test),
      title_(title),
      questions_(std::move(questions)),
      fileName_(QString("%1-%2.json").arg(user).arg(test)) {
    // Saved before there is an answer: if the program stops during the first question, the file
    // still lists the questions, and the next login can write them off.
    save();
}

// Uses at() throughout, so a missing key or a wrong type throws and leftBy() skips the file.
// Nothing is saved here; runOver_ reaches the disk with the next change.
AnswerJournal::AnswerJournal(const nlohmann::json& saved, const QString& fileName)
    : user_(saved.at("user").get<int>()),
      test_(saved.at("test").get<int>()),
      title_(QString::fromStdString(saved.at("title").get<std::string>())),
      questions_(saved.at("questions").get<std::vector<int>>()),
      // The program that ran it is gone: the run is over whatever the file says.
      runOver_(true),
      writeOff_(QString::fromStdString(saved.at("writeOff").get<std::string>())),
      refusal_(QString::fromStdString(saved.at("refusal").get<std::string>())),
      fileName_(fileName) {
    for (const auto& a : saved.at("answers"))
        answers_.push_back({a.at("question").get<int>(), a.at("request"),
                            QString::fromStdString(a.at("state").get<std::string>())});
}

// The user's number and the dash start the pattern, so user 7 gets 7-3.json but not 17-3.json.
// Names sort as text: 7-10.json comes before 7-9.json.
std::vector<AnswerJournal> AnswerJournal::leftBy(int user, const QString& except) {
    std::vector<AnswerJournal> found;
    const QDir dir(folder());
    for (const QString& name :
         dir.entryList({QString("%1-*.json").arg(user)}, QDir::Files, QDir::Name)) {
        if (name == except) continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = file.readAll();
        try {
            found.push_back(AnswerJournal(nlohmann::json::parse(text.toStdString()), name));
        } catch (const std::exception& e) {
            qWarning("answer journal %s is unreadable and stays as it is: %s", qPrintable(name),
                     e.what());
        }
    }
    return found;
}

void AnswerJournal::add(int question, nlohmann::json request) {
    // Saved before the caller can send it, so an answer whose sending is interrupted is still on
    // disk as unsent.
    answers_.push_back({question, std::move(request), "unsent"});
    save();
}

void AnswerJournal::endRun() {
    runOver_ = true;
    save();
}

bool AnswerJournal::isStored(int question) const {
    return std::any_of(answers_.begin(), answers_.end(), [&](const Answer& a) {
        return a.question == question && a.state == "stored";
    });
}

// Goes by the order of the questions, not of the answers; unsent and refused answers count as
// having no row. With questions 11, 12, 13, where 11 is stored and 12 refused, the result is 12.
std::optional<int> AnswerJournal::firstWithoutRow() const {
    for (int question : questions_)
        if (!isStored(question)) return question;
    return std::nullopt;
}

nlohmann::json AnswerJournal::writeOffRequest(int fromQuestion) const {
    return {{"dataset", "abortTest"},
            {"params", {{"idtheme", test_}, {"idQuestion", fromQuestion}, {"userID", user_}}}};
}

// Changes nothing: until apply() records an outcome, the same request is returned again. While the
// run goes on, an empty result only means that no answer is waiting now.
std::optional<nlohmann::json> AnswerJournal::next() const {
    for (const Answer& a : answers_)
        if (a.state == "unsent") return a.request;
    // The write-off waits for the end of the run, and "done" or "failed" keeps it from being sent
    // a second time.
    if (!runOver_ || writeOff_ != "none") return std::nullopt;
    if (const auto from = firstWithoutRow()) return writeOffRequest(*from);
    return std::nullopt;
}

void AnswerJournal::apply(const Delivery& delivery) {
    // Nothing was decided about the request, so the state stays and next() offers it again.
    if (delivery.kind == Delivery::Transient || delivery.kind == Delivery::SessionLost) return;
    // The delivery does not say which request it belongs to. It is found by the same rule as in
    // next(): the first unsent answer, or else the write-off. Answers added meanwhile go behind it
    // and do not disturb this, but only one request may be on its way at a time.
    const auto sending = std::find_if(answers_.begin(), answers_.end(),
                                      [](const Answer& a) { return a.state == "unsent"; });
    if (sending != answers_.end()) {
        if (delivery.kind == Delivery::Refused) {
            // Answers go in order: what refused this one (time over, the test closed) refuses
            // every later one too, and the write-off starts here.
            for (auto a = sending; a != answers_.end(); ++a) a->state = "refused";
            refusal_ = delivery.words;
        } else {
            sending->state = "stored";
        }
    } else if (const auto from = firstWithoutRow(); runOver_ && from) {
        if (delivery.kind == Delivery::Stored) {
            writeOff_ = "done";
        } else if (delivery.kind == Delivery::AlreadyStored) {
            // The question written off first has its row (an answer whose reply was lost): the
            // write-off starts at the next one.
            const auto known = std::find_if(answers_.begin(), answers_.end(),
                                            [&](const Answer& a) { return a.question == *from; });
            // Marking the question as stored moves firstWithoutRow() on. If 12 turns out to have
            // its row, the next write-off starts at 13; writeOff_ stays "none" so that it is sent.
            if (known != answers_.end())
                known->state = "stored";
            else
                answers_.push_back({*from, nullptr, "stored"});
        } else {
            // Ends the sending, as next() gives no write-off after this. An earlier refusal of an
            // answer keeps its words, being the first cause.
            writeOff_ = "failed";
            if (refusal_.isEmpty()) refusal_ = delivery.words;
        }
    }
    save();
}

int AnswerJournal::unsent() const {
    return static_cast<int>(std::count_if(answers_.begin(), answers_.end(),
                                          [](const Answer& a) { return a.state == "unsent"; }));
}

std::vector<int> AnswerJournal::refusedNumbers() const {
    std::vector<int> numbers;
    // Follows the order of the questions, so the numbers come out ascending: a refused answer to
    // the third question gives 3, whatever its id.
    for (std::size_t i = 0; i < questions_.size(); ++i)
        for (const Answer& a : answers_)
            if (a.question == questions_[i] && a.state == "refused") numbers.push_back(int(i) + 1);
    return numbers;
}

void AnswerJournal::save() const {
    nlohmann::json answers = nlohmann::json::array();
    for (const Answer& a : answers_)
        answers.push_back(
            {{"question", a.question}, {"request", a.request}, {"state", a.state.toStdString()}});
    const nlohmann::json saved = {{"user", user_},
                                  {"test", test_},
                                  {"title", title_.toStdString()},
                                  {"questions", questions_},
                                  {"answers", answers},
                                  {"runOver", runOver_},
                                  {"writeOff", writeOff_.toStdString()},
                                  {"refusal", refusal_.toStdString()}};
    // Written whole or not at all: a crash while saving leaves the previous journal.
    QDir().mkpath(folder());
    QSaveFile file(folder() + "/" + fileName_);
    const std::string text = saved.dump(1);
    // A failure is only logged: the run goes on with the journal in memory, and the next change
    // tries to write the whole file again.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0 ||
        !file.commit())
        qWarning("answer journal %s could not be written: %s", qPrintable(fileName_),
                 qPrintable(file.errorString()));
}

// Deletes the file only. A later add(), endRun() or settling apply() on this object would write it
// again.
void AnswerJournal::remove() {
    QFile::remove(folder() + "/" + fileName_);
}

}  // namespace arm::client
