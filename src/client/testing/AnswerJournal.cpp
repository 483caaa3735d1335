#include "AnswerJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <map>
#include <set>

#include "data/RemoteConnection.h"

namespace arm::client {

namespace {

// The server's words for an answer it already has.
const char kAlreadyStored[] = "Ответ на этот вопрос уже записан";
// A journal holds a few hundred answers of at most 500 characters: anything larger was not
// written by this program, and is never read.
constexpr qint64 kMaxJournalBytes = 1 << 20;
constexpr int kMaxWordsShown = 200;

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// "1, 3–5, 8".
QString numberList(const std::vector<int>& numbers) {
    QStringList parts;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        parts.append(j == i ? QString::number(numbers[i])
                            : QString("%1–%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return parts.join(", ");
}

QString shortened(const QString& words) {
    return words.size() <= kMaxWordsShown ? words : words.left(kMaxWordsShown) + "…";
}

bool isIdList(const std::string& text) {
    if (text.empty() || text.size() > 1000) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ',' || (c >= '0' && c <= '9'); });
}

// A file that cannot be taken goes aside, so that the pupil is told of it once.
QString moveAside(const QString& name) {
    const QString aside = AnswerJournal::folder() + "/damaged";
    QDir().mkpath(aside);
    QFile::setPermissions(aside, kOwnerOnly | QFile::ExeOwner);
    const QString target =
        aside + "/" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-") + name;
    if (!QFile::rename(AnswerJournal::folder() + "/" + name, target))
        QFile::remove(AnswerJournal::folder() + "/" + name);
    return QDir::toNativeSeparators(aside);
}

}  // namespace

Delivery deliveryOf(std::exception_ptr failed) {
    if (!failed) return {Delivery::Stored, {}};
    try {
        std::rethrow_exception(failed);
    } catch (const SessionEnded& e) {
        return {Delivery::SessionLost, QString::fromUtf8(e.what())};
    } catch (const RequestError& e) {
        const QString words = QString::fromUtf8(e.what());
        if (words == kAlreadyStored) return {Delivery::AlreadyStored, words};
        if (e.transient()) return {Delivery::Transient, words, e.retryAfterSeconds};
        return {Delivery::Refused, words, 0, e.status == kRunOverStatus};
    } catch (const std::exception& e) {
        return {Delivery::Transient, QString::fromUtf8(e.what())};
    }
}

Delivery deliver(const RemoteConnection& connection, const nlohmann::json& request) {
    try {
        connection.post("execute", request);
        return deliveryOf(nullptr);
    } catch (...) {
        return deliveryOf(std::current_exception());
    }
}

QString AnswerJournal::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/answers";
}

QString AnswerJournal::lockName(const QString& fileName) {
    return folder() + "/" + fileName + ".lock";
}

nlohmann::json AnswerJournal::answerRequest(int user, int test, int question, bool free,
                                            const std::string& value) {
    nlohmann::json params = {
        {"idtheme", test}, {"idtheme1", test}, {"idQuestion", question}, {"userID", user}};
    if (free) {
        params["bodyAnswer"] = value;
    } else {
        params["estimate"] = 0.0;  // the server scores the chosen answers itself
        params["chosen"] = value;
    }
    return {{"dataset", free ? "freeAnswerIns" : "AnswerIns"}, {"params", params}};
}

AnswerJournal::AnswerJournal(int user, int test, const QString& title)
    : user_(user),
      test_(test),
      title_(title),
      fileName_(QString("%1-%2.json").arg(user).arg(test)) {
    save();
}

AnswerJournal::AnswerJournal(const nlohmann::json& saved, const QString& fileName, int& dropped)
    : user_(saved.at("user").get<int>()),
      test_(saved.at("test").get<int>()),
      title_(QString::fromStdString(saved.at("title").get<std::string>()).left(250)),
      // The program that ran it is gone: the run is over whatever the file says.
      runOver_(true),
      writeOff_(QString::fromStdString(saved.at("writeOff").get<std::string>())),
      refusal_(QString::fromStdString(saved.at("refusal").get<std::string>())),
      fileName_(fileName) {
    if (!saved.at("questions").is_null())
        questions_ = saved.at("questions").get<std::vector<int>>();
    if (writeOff_ != "done" && writeOff_ != "failed") writeOff_ = "none";
    std::set<int> seen;
    for (const auto& a : saved.at("answers")) {
        const QString state = QString::fromStdString(a.at("state").get<std::string>());
        const int question = a.at("question").get<int>();
        const auto request = a.at("request").is_null() ? std::optional<nlohmann::json>(nullptr)
                                                       : admitted(a.at("request"));
        const bool known =
            questions_ && std::count(questions_->begin(), questions_->end(), question);
        if (!request || !known || !seen.insert(question).second ||
            (state != "unsent" && state != "stored" && state != "refused") ||
            (request->is_null() && state != "stored")) {
            ++dropped;
            continue;
        }
        answers_.push_back(
            {question, *request, state, QString::fromStdString(a.value("words", ""))});
    }
}

// Only an answer to a question of this journal's test, for its pupil, is sent; it is sent as
// rebuilt here from the values checked, whatever else the file holds.
std::optional<nlohmann::json> AnswerJournal::admitted(const nlohmann::json& request) const {
    if (!request.is_object() || !request.contains("params") || !request["params"].is_object())
        return std::nullopt;
    const std::string dataset = request.value("dataset", "");
    const auto& params = request["params"];
    const bool free = dataset == "freeAnswerIns";
    if (!free && dataset != "AnswerIns") return std::nullopt;
    const std::set<std::string> expected =
        free ? std::set<std::string>{"idtheme", "idtheme1", "idQuestion", "userID", "bodyAnswer"}
             : std::set<std::string>{"idtheme", "idtheme1", "idQuestion",
                                     "userID",  "estimate", "chosen"};
    std::set<std::string> given;
    for (const auto& [key, value] : params.items()) given.insert(key);
    if (given != expected) return std::nullopt;
    const auto isNumber = [&](const char* key, int wanted) {
        return params[key].is_number_integer() && params[key].get<long long>() == wanted;
    };
    if (!isNumber("idtheme", test_) || !isNumber("idtheme1", test_) || !isNumber("userID", user_) ||
        !params["idQuestion"].is_number_integer())
        return std::nullopt;
    const std::string valueKey = free ? "bodyAnswer" : "chosen";
    if (!params[valueKey].is_string()) return std::nullopt;
    const std::string value = params[valueKey].get<std::string>();
    if (free ? QString::fromStdString(value).size() > kMaxAnswerLength : !isIdList(value))
        return std::nullopt;
    return answerRequest(user_, test_, params["idQuestion"].get<int>(), free, value);
}

LeftJournals AnswerJournal::leftBy(int user) {
    LeftJournals left;
    const QDir dir(folder());
    for (const QString& name :
         dir.entryList({QString("%1-*.json").arg(user)}, QDir::Files, QDir::Name)) {
        QLockFile live(lockName(name));
        if (!live.tryLock(0)) continue;  // a run of this program still holds it
        const QString shown = "«" + name + "»";
        QFile file(dir.filePath(name));
        if (file.size() > kMaxJournalBytes || !file.open(QIODevice::ReadOnly)) {
            left.problems.append(QString("Файл ответов %1 на этом компьютере не может быть "
                                         "прочитан, и ответы из него не отправлены. Он перенесён "
                                         "в папку «%2».")
                                     .arg(shown, moveAside(name)));
            continue;
        }
        const QByteArray text = file.read(kMaxJournalBytes);
        file.close();
        try {
            int dropped = 0;
            AnswerJournal journal(nlohmann::json::parse(text.toStdString()), name, dropped);
            if (journal.user_ != user ||
                name != QString("%1-%2.json").arg(user).arg(journal.test_)) {
                left.problems.append(QString("Файл ответов %1 на этом компьютере относится не к "
                                             "вашей учётной записи или не к своему тесту; из него "
                                             "ничего не отправлено. Он перенесён в папку «%2».")
                                         .arg(shown, moveAside(name)));
                continue;
            }
            if (dropped > 0) {
                left.problems.append(QString("В файле ответов теста «%1» есть записи, которые не "
                                             "являются ответами на вопросы этого теста (%2); они "
                                             "не отправлены и удалены из файла.")
                                         .arg(journal.title_)
                                         .arg(dropped));
                journal.save();
            }
            left.journals.push_back(std::move(journal));
        } catch (const std::exception& e) {
            qWarning("answer journal %s is damaged: %s", qPrintable(name), e.what());
            left.problems.append(QString("Файл ответов %1 на этом компьютере повреждён, и ответы "
                                         "из него не могут быть отправлены. Он перенесён в папку "
                                         "«%2».")
                                     .arg(shown, moveAside(name)));
        }
    }
    return left;
}

void AnswerJournal::setQuestions(std::vector<int> questions) {
    questions_ = std::move(questions);
    save();
}

void AnswerJournal::add(int question, bool free, const std::string& value) {
    answers_.push_back(
        {question, answerRequest(user_, test_, question, free, value), "unsent", {}});
    save();
}

void AnswerJournal::endRun() {
    runOver_ = true;
    save();
}

const AnswerJournal::Answer* AnswerJournal::answerTo(int question) const {
    for (const Answer& a : answers_)
        if (a.question == question) return &a;
    return nullptr;
}

bool AnswerJournal::isStored(int question) const {
    const Answer* a = answerTo(question);
    return a != nullptr && a->state == "stored";
}

std::optional<int> AnswerJournal::firstWithoutRow() const {
    if (!questions_) return 0;  // the questions never came: the whole test, by its first
    for (int question : *questions_)
        if (!isStored(question)) return question;
    return std::nullopt;
}

bool AnswerJournal::writeOffDue() const {
    return runOver_ && writeOff_ == "none" && firstWithoutRow().has_value();
}

std::optional<nlohmann::json> AnswerJournal::next() const {
    for (const Answer& a : answers_)
        if (a.state == "unsent") return a.request;
    if (!writeOffDue()) return std::nullopt;
    return nlohmann::json{
        {"dataset", "abortTest"},
        {"params", {{"idtheme", test_}, {"idQuestion", *firstWithoutRow()}, {"userID", user_}}}};
}

void AnswerJournal::apply(const Delivery& delivery) {
    if (delivery.kind == Delivery::Transient || delivery.kind == Delivery::SessionLost) return;
    const auto sending = std::find_if(answers_.begin(), answers_.end(),
                                      [](const Answer& a) { return a.state == "unsent"; });
    if (sending != answers_.end()) {
        if (delivery.kind != Delivery::Refused) {
            sending->state = "stored";
            ++sentHere_;
        } else {
            // A refusal that ends the run (time over, the test closed) refuses every later
            // answer too; any other concerns this answer alone.
            const auto last = delivery.endsRun ? answers_.end() : sending + 1;
            runOver_ = runOver_ || delivery.endsRun;
            for (auto a = sending; a != last; ++a) {
                a->state = "refused";
                a->words = delivery.words;
            }
        }
    } else if (writeOffDue()) {
        const int from = *firstWithoutRow();
        if (delivery.kind == Delivery::Stored || from == 0) {
            writeOff_ = delivery.kind == Delivery::Refused ? "failed" : "done";
            if (delivery.kind == Delivery::Refused) refusal_ = delivery.words;
        } else if (delivery.kind == Delivery::AlreadyStored) {
            // The question written off first has its row (an answer whose reply was lost): the
            // write-off starts at the next one.
            const auto known = std::find_if(answers_.begin(), answers_.end(),
                                            [&](const Answer& a) { return a.question == from; });
            if (known != answers_.end())
                known->state = "stored";
            else
                answers_.push_back({from, nullptr, "stored", {}});
        } else {
            writeOff_ = "failed";
            refusal_ = delivery.words;
        }
    }
    save();
}

int AnswerJournal::unsent() const {
    return static_cast<int>(std::count_if(answers_.begin(), answers_.end(),
                                          [](const Answer& a) { return a.state == "unsent"; }));
}

QString AnswerJournal::lastSingleRefusal() const {
    if (!questions_) return {};
    for (auto a = answers_.rbegin(); a != answers_.rend(); ++a) {
        if (a->state != "refused") continue;
        const auto at = std::find(questions_->begin(), questions_->end(), a->question);
        return QString("№ %1: %2").arg(at - questions_->begin() + 1).arg(shortened(a->words));
    }
    return {};
}

bool AnswerJournal::troubled() const {
    return writeOff_ == "failed" ||
           std::any_of(answers_.begin(), answers_.end(),
                       [](const Answer& a) { return a.state == "refused"; });
}

QString AnswerJournal::questionsReport() const {
    if (!questions_)
        return writeOff_ == "done"
                   ? QString(
                         "Тест прерван до загрузки вопросов: все его вопросы "
                         "записаны с нулевой оценкой.")
                   : "Тест прерван до загрузки вопросов; сервер ответил: " + shortened(refusal_) +
                         ".";
    if (!troubled()) return {};
    std::vector<int> stored, withoutAnswer;
    std::map<QString, std::vector<int>> refused;  // by the server's words
    for (std::size_t i = 0; i < questions_->size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const Answer* a = answerTo((*questions_)[i]);
        if (a != nullptr && a->state == "stored") {
            stored.push_back(number);
            continue;
        }
        if (a != nullptr && a->state == "refused") refused[a->words].push_back(number);
        withoutAnswer.push_back(number);
    }
    QStringList report;
    if (!stored.empty()) report.append("Записаны ответы на вопросы № " + numberList(stored) + ".");
    for (const auto& [words, numbers] : refused)
        report.append(QString(numbers.size() == 1 ? "Сервер не принял ответ на вопрос № %1: %2"
                                                  : "Сервер не принял ответы на вопросы № %1: %2")
                          .arg(numberList(numbers), shortened(words)) +
                      (words.endsWith('.') ? "" : "."));
    if (writeOff_ == "done" && !withoutAnswer.empty())
        report.append("С нулевой оценкой записаны вопросы № " + numberList(withoutAnswer) + ".");
    if (writeOff_ == "failed")
        report.append("Записать вопросы № " + numberList(withoutAnswer) +
                      " с нулевой оценкой не удалось: " + shortened(refusal_) + ".");
    return report.join("\n");
}

bool AnswerJournal::save() {
    if (removed_) return true;
    nlohmann::json answers = nlohmann::json::array();
    for (const Answer& a : answers_)
        answers.push_back({{"question", a.question},
                           {"request", a.request},
                           {"state", a.state.toStdString()},
                           {"words", a.words.toStdString()}});
    const nlohmann::json saved = {{"user", user_},
                                  {"test", test_},
                                  {"title", title_.toStdString()},
                                  {"questions", questions_ ? nlohmann::json(*questions_) : nullptr},
                                  {"answers", answers},
                                  {"runOver", runOver_},
                                  {"writeOff", writeOff_.toStdString()},
                                  {"refusal", refusal_.toStdString()}};
    // The folder and its files are the OS user's alone.
    QDir().mkpath(folder());
    QFile::setPermissions(folder(), kOwnerOnly | QFile::ExeOwner);
    // Written whole or not at all, and on the disk before it counts as kept (the commit syncs
    // the file before it replaces the old one): a crash while saving leaves the previous
    // journal.
    QSaveFile file(folder() + "/" + fileName_);
    const std::string text = saved.dump(1);
    // Unbuffered, so that a short write (the disk full) shows here: a buffered one is reported
    // whole and the commit then replaces the journal with its truncated copy.
    const bool kept = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                      file.setPermissions(kOwnerOnly) &&
                      file.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
                      file.commit();
    if (kept) {
        diskError_.clear();
        return true;
    }
    qWarning("answer journal %s could not be written: %s", qPrintable(fileName_),
             qPrintable(file.errorString()));
    const QStorageInfo disk(QFileInfo(folder()).absolutePath());
    diskError_ =
        disk.isValid() && disk.bytesAvailable() < 1024 * 1024
            ? QString("на диске нет свободного места")
            : QString("запись в папку «%1» невозможна").arg(QDir::toNativeSeparators(folder()));
    return false;
}

void AnswerJournal::remove() {
    removed_ = true;
    QFile::remove(folder() + "/" + fileName_);
}

}  // namespace arm::client
