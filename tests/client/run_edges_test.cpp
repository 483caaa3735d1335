// The edges of a test run, where a pupil's test is most easily lost: its start over a faulty
// link, a second copy of the program, a journal that cannot be written or was planted, the end
// of the time while a question is prepared, a refusal of one answer, the wait for the last
// answers, and another pupil's login in the middle.
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ClientFixture.h"
#include "RunActs.h"
#include "WindowTests.h"
#include "accounts/TFormCheckauthorization.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "fault_proxy.h"
#include "server_process.h"
#include "testing/AnswerJournal.h"
#include "testing/TFormAnswer.h"
#include "testing/TFormTestUser.h"
#include "testing/TestRun.h"

namespace run_edges_test {

using namespace arm::client;
using namespace arm::test;
using Fault = FaultProxy::Fault;

namespace {

constexpr int kPetrova = 1205;

QString journalFile(int test) {
    return AnswerJournal::folder() + QString("/%1-%2.json").arg(kPetrova).arg(test);
}

// Everything the windows showed during a run, looked at every 20 ms: the modal dialogs by name,
// the loading texts, and whether a question window was on screen when it should not be.
struct Probe {
    QStringList dialogs, loadingTexts;
    std::function<bool()> questionForbidden = [] { return false; };
    bool questionShownWhenForbidden = false;
    bool runStateShownWhenForbidden = false;  // the countdown or the answers' line
    QTimer timer;
    Probe() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (qobject_cast<QDialog*>(w) && !dialogs.contains(w->objectName()))
                    dialogs.append(w->objectName());
                for (const char* name : {"TestLoadingText", "TestLoadingState", "LoadingState"})
                    if (auto* label = w->findChild<QLabel*>(name);
                        label != nullptr && label->isVisible() && !label->text().isEmpty() &&
                        !loadingTexts.contains(label->text()))
                        loadingTexts.append(label->text());
                if (auto* question = qobject_cast<TFormAnswer*>(w);
                    question != nullptr && question->BitBtn1->isEnabled() && questionForbidden())
                    questionShownWhenForbidden = true;
            }
            if (MainForm != nullptr && questionForbidden() &&
                (MainForm->Panel2->isVisible() || !MainForm->answersPanel->text().isEmpty()))
                runStateShownWhenForbidden = true;
        });
        timer.start();
    }
};

// Petrova's run of test 901 answered as below, every question with its row.
const QList<Act> kWholeRun = {chooseRadio(1), tick({0, 1, 3}), chooseRadio(1), write("Ответ")};

void expectWholeRun(ClientFixture& f, const char* what) {
    QVERIFY2(count(f,
                   "SELECT count(*) FROM gor_resulttest WHERE userId=1205 AND "
                   "idThemeLearning=901") == 3,
             what);
    QVERIFY2(count(f,
                   "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND "
                   "bodyAnswer='Ответ'") == 1,
             what);
    QVERIFY2(score(f, 9011) == 5, what);
    QVERIFY2(count(f, "SELECT count(*) FROM gor_testattempts WHERE userID=1205") == 1, what);
}

void quickTimeouts(ClientSettings& s) {
    s.requestSeconds = 2;
}

// A rule that applies `fault` to the requests naming `dataset` while `active` says so.
FaultProxy::Rule faultFor(const std::string& dataset, Fault fault, std::function<bool()> active) {
    return [=](const std::string& request) {
        if (request.find("\"" + dataset + "\"") == std::string::npos || !active())
            return Fault::None;
        return fault;
    };
}

// True for `ms` from the first time it is asked.
std::function<bool()> forTheFirst(int ms) {
    auto since = std::make_shared<QElapsedTimer>();
    return [since, ms] {
        if (!since->isValid()) since->start();
        return since->elapsed() < ms;
    };
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class RunEdgesTest : public QObject {
    Q_OBJECT
  private slots:
    void theStartSurvivesAFault();
    void aTestClosedBeforeTheStartIsToldAsSuch();
    void oneCopyPerUserAndALiveJournalIsNotReplayed();
    void aJournalThatCannotBeWrittenIsTold();
    void damagedAndPlantedJournalsSendNothingOfTheirOwn();
    void noQuestionShowsAfterTheEnd();
    void oneRefusalConcernsOneQuestion();
    void theAnswersWaitProtectsThePupil();
    void theNextPupilNeverSeesThePreviousRun();
};

// The reply of the start is lost after the server recorded the attempt; the choice lists are
// refused for 4 s after the start; the link is slow: the run goes on, the pupil sees it load,
// and every answer is stored once.
void RunEdgesTest::theStartSurvivesAFault() {
    struct Case {
        const char* what;
        std::function<FaultProxy::Rule()> rule;
        QString loadingText;  // what the pupil saw meanwhile
    } cases[] = {
        {"the start's reply lost, and the layer's own second try",
         [] {
             auto lost = std::make_shared<std::atomic<int>>(0);
             return faultFor("Questions", Fault::LoseReply, [lost] { return (*lost)++ < 10; });
         },
         "Загрузка теста…"},
        {"choices refused for 4 s",
         [] { return faultFor("Answer", Fault::Refuse, forTheFirst(4000)); },
         "Загрузка вариантов ответа…\nСервер временно недоступен\nСледующая попытка через 1 с."},
        {"a slow link", [] { return faultFor("Questions", Fault::Hold, forTheFirst(1500)); },
         "Загрузка теста…"},
    };
    for (const auto& c : cases) {
        ClientFixture f(quickTimeouts);
        f.showMainWindow();
        f.login("petrova@demo.arm", "Petrova2026");
        FaultProxy proxy(f.server.dataPort());
        proxy.setRule(c.rule());
        DataForm->connection().setServer("127.0.0.1", proxy.port());
        Probe probe;
        QFile::Permissions journalRights, folderRights;
        QList<Act> acts = kWholeRun;
        acts[0] = [&](TFormAnswer* w) {
            journalRights = QFileInfo(journalFile(901)).permissions();
            folderRights = QFileInfo(AnswerJournal::folder()).permissions();
            chooseRadio(1)(w);
        };
        Seen seen;
        runTest(901, acts, seen);
        QCOMPARE(seen.labels.size(), 4);
        QVERIFY2(probe.loadingTexts.contains(c.loadingText),
                 qPrintable(c.what + (": " + probe.loadingTexts.join(" | "))));
        QVERIFY2(!probe.dialogs.contains("AnswersWait"), c.what);  // a healthy end shows no wait
        const auto shown = f.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("Тестирование завершено."));
        expectWholeRun(f, c.what);
        // The journal is the OS user's alone.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(journalRights & (others | QFile::ExeOwner), QFile::Permissions());
        QVERIFY(journalRights.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(folderRights & others, QFile::Permissions());
    }
}

void RunEdgesTest::aTestClosedBeforeTheStartIsToldAsSuch() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    onNextDialog([&](QDialog* d) {
        f.server.database.run(
            "UPDATE gor_themelearning SET dateEnd = NOW() - INTERVAL 1 MINUTE WHERE Id=901");
        auto* choice = qobject_cast<TFormTestUser*>(d);
        choice->setKeyValue(901);
        choice->BitBtn1->click();
    });
    Probe probe;
    MainForm->N16Click();
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("Тестирование по этому тесту закрыто."));
    QVERIFY(!probe.dialogs.contains("FormAnswer"));
    QVERIFY(!QFile::exists(journalFile(901)));
    QCOMPARE(count(f, "SELECT count(*) FROM gor_testattempts WHERE userID=1205"), 0);
}

// Two copies of the real program for one OS user: the later start raises the first copy's
// window and leaves, also when both start at once and when the lock cannot be written. Inside
// one program, a journal that a live run holds is not taken for one left behind.
void RunEdgesTest::oneCopyPerUserAndALiveJournalIsNotReplayed() {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString program = ARM_BINARY_DIR "/src/client/arm-participant";
    const auto start = [&] {
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(env);
        copy->setWorkingDirectory(home.path());
        copy->start(program, {});
        return copy;
    };
    auto first = start();
    QVERIFY(first->waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return QFile::exists(home.path() + "/data/Tevmir/arm-participant/arm-participant.lock");
        },
        10000));
    QTest::qWait(500);  // its listener is up
    auto second = start();
    QVERIFY2(second->waitForFinished(10000), "the second copy stays");
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return first->readAllStandardError().contains("raised this window"); }, 5000));
    QCOMPARE(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished();

    // A double click: two copies within a moment; one of them stays.
    auto a = start(), b = start();
    QTest::qWait(6000);
    QCOMPARE(int(a->state() == QProcess::Running) + int(b->state() == QProcess::Running), 1);
    a->kill();
    b->kill();
    a->waitForFinished();
    b->waitForFinished();

    // A data folder that cannot hold the lock (a full disk; here its place is taken by a
    // file): the program starts all the same, and a later start still raises it.
    env.insert("XDG_DATA_HOME", home.path() + "/unwritable");
    QVERIFY(QDir().mkpath(home.path() + "/unwritable/Tevmir"));
    writeFile(home.path() + "/unwritable/Tevmir/arm-participant", "not a folder");
    auto unguarded = start();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return unguarded->readAllStandardError().contains("one copy per user is not guarded");
        },
        10000));
    QTest::qWait(500);
    auto later = start();
    QVERIFY2(later->waitForFinished(10000), "the later copy stays");
    QCOMPARE(unguarded->state(), QProcess::Running);
    unguarded->kill();
    unguarded->waitForFinished();
    env.insert("XDG_DATA_HOME", home.path() + "/data");

    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    f.server.database.run(
        "INSERT INTO gor_testattempts (userID, idThemeLearning, periodID, "
        "started) VALUES (1205, 901, 7, NOW())");
    writeFile(journalFile(901), R"({"user":1205,"test":901,"title":"Математика: отборочный тест",)"
                                R"("questions":[9011,9012,9013,9014],"answers":[],"runOver":false,)"
                                R"("writeOff":"none","refusal":""})");
    QLockFile live(AnswerJournal::lockName("1205-901.json"));
    QVERIFY(live.tryLock(0));
    f.messages();
    f.login("petrova@demo.arm", "Petrova2026");
    QCOMPARE(f.messages().size(), 0);
    QVERIFY(QFile::exists(journalFile(901)));
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 0);
}

// The journal cannot be written (its place taken from the start, the disk full from the first
// answer on): the pupil is told at once, the window never says that his answers are kept, the
// journal on the disk is never replaced by a cut copy, and the answers reach the server.
void RunEdgesTest::aJournalThatCannotBeWrittenIsTold() {
    struct Case {
        const char* what;
        bool atFirstAnswer;
        std::function<void()> fault, undo;
    } cases[] = {
        {"its place taken", false, [] { QDir().mkpath(journalFile(901)); }, [] {}},
        {"the disk full", true,
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             rlimit tiny{16, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &tiny);
         },
         [] {
             rlimit none{RLIM_INFINITY, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &none);
         }},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        f.login("petrova@demo.arm", "Petrova2026");
        if (!c.atFirstAnswer) c.fault();
        QStringList lines;
        bool journalWhole = true;
        QList<Act> acts = kWholeRun;
        acts[0] = [&](TFormAnswer* w) {
            if (c.atFirstAnswer) c.fault();
            chooseRadio(1)(w);
        };
        acts[1] = [&](TFormAnswer* w) {
            lines.append(w->SendState->text());
            if (c.atFirstAnswer) {
                QFile kept(journalFile(901));
                journalWhole = kept.open(QIODevice::ReadOnly) &&
                               !nlohmann::json::parse(kept.readAll().toStdString(), nullptr, false)
                                    .is_discarded();
            }
            tick({0, 1, 3})(w);
        };
        Seen seen;
        runTest(901, acts, seen);
        c.undo();
        QVERIFY2(journalWhole, c.what);
        const auto shown = f.messages();
        QStringList texts;
        for (const auto& m : shown) texts.append(m.text);
        QVERIFY2(shown.size() == 2, qPrintable(c.what + (": " + texts.join(" | "))));
        QCOMPARE(shown[0].kind, MessageKind::Warning);
        QVERIFY2(shown[0].text.startsWith("Ответы теста «Математика: отборочный тест» не удаётся "
                                          "сохранить на этом компьютере: "),
                 qPrintable(shown[0].text));
        QVERIFY2(lines.value(0).startsWith("Ответы не удаётся сохранить на этом компьютере"),
                 qPrintable(c.what + (": " + lines.value(0))));
        QVERIFY(!lines.value(0).contains("сохранены"));
        QCOMPARE(shown[1].text, QString("Тестирование завершено."));
        expectWholeRun(f, c.what);
    }
}

// Journals found at the login that this program did not write as they are: damaged, too large,
// another pupil's, or holding other requests. Each is told once and moved aside; only the answers
// of its own test and pupil are sent, and the server takes them only for a run he started.
void RunEdgesTest::damagedAndPlantedJournalsSendNothingOfTheirOwn() {
    ClientFixture f;
    const std::string nameBefore = f.scalar("SELECT surname FROM gor_users WHERE id=1205");
    const auto othersRows = count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1204");
    writeFile(
        journalFile(901),
        R"({"user":1205,"test":901,"title":"Математика: отборочный тест",)"
        R"("questions":[9011,9012,9013,9014],"runOver":true,"writeOff":"none","refusal":"",)"
        R"("answers":[)"
        R"({"question":9011,"state":"unsent","request":{"dataset":"GeneralData","params":{"id":1205,"surname":"Взломов"}}},)"
        R"({"question":9012,"state":"unsent","request":{"dataset":"AnswerIns","params":{"idtheme":901,"idtheme1":901,"idQuestion":9012,"userID":1204,"estimate":5,"chosen":"1"}}},)"
        R"({"question":9013,"state":"unsent","request":{"dataset":"AnswerIns","params":{"idtheme":902,"idtheme1":902,"idQuestion":9021,"userID":1205,"estimate":5,"chosen":"1"}}},)"
        R"({"question":9014,"state":"unsent","request":{"dataset":"freeAnswerIns","params":{"idtheme":901,"idtheme1":901,"idQuestion":9014,"userID":1205,"bodyAnswer":"чужой ответ"}}})"
        R"(]})");
    writeFile(
        journalFile(902),
        R"({"user":1204,"test":902,"title":"x","questions":[],"answers":[],"runOver":true,"writeOff":"none","refusal":""})");
    writeFile(journalFile(903), QByteArray(3 << 20, ' '));
    writeFile(journalFile(904), R"({"user":1205,"test":904,"tit)");
    f.login("petrova@demo.arm", "Petrova2026");
    const auto shown = f.messages();
    QStringList texts;
    for (const auto& m : shown) texts.append(m.text);
    QCOMPARE(shown.size(), 5);
    QVERIFY2(texts.filter("перенесён в папку").size() == 3, qPrintable(texts.join("\n")));
    QVERIFY2(texts.filter("относится не к вашей учётной записи").size() == 1,
             qPrintable(texts.join("\n")));
    QVERIFY2(texts.filter("есть записи, которые не являются ответами на вопросы этого теста (3)")
                     .size() == 1,
             qPrintable(texts.join("\n")));
    // The one answer of its own: refused, since she never started that test; nothing written.
    QVERIFY2(texts.filter("Тест не был начат").size() == 1, qPrintable(texts.join("\n")));
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 0);
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1204"), othersRows);
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205"), 0);
    QCOMPARE(f.scalar("SELECT surname FROM gor_users WHERE id=1205"), nameBefore);
    QCOMPARE(QDir(AnswerJournal::folder()).entryList({"*.json"}, QDir::Files).size(), 0);
    QCOMPARE(QDir(AnswerJournal::folder() + "/damaged").entryList(QDir::Files).size(), 3);
    // Told once: the next login says nothing.
    f.login("petrova@demo.arm", "Petrova2026");
    QCOMPARE(f.messages().size(), 0);

    // Her own run, whose first answer the server has, with the entry of her next answer
    // replaced: the entry is refused, the rest written off, and nothing is said to be sent.
    const std::string token = f.server.login("petrova@demo.arm", "Petrova2026");
    QCOMPARE(f.server.open("Questions", {{"IdThemeLearning", 901}}, token).status, 200);
    QCOMPARE(f.server
                 .execute("AnswerIns",
                          {{"idtheme", 901},
                           {"idtheme1", 901},
                           {"idQuestion", 9011},
                           {"userID", 1205},
                           {"estimate", 5},
                           {"chosen", "1"}},
                          token)
                 .status,
             200);
    writeFile(
        journalFile(901),
        R"({"user":1205,"test":901,"title":"Математика: отборочный тест",)"
        R"("questions":[9011,9012,9013,9014],"runOver":true,"writeOff":"none","refusal":"",)"
        R"("answers":[)"
        R"({"question":9011,"state":"stored","request":{"dataset":"AnswerIns","params":{"idtheme":901,"idtheme1":901,"idQuestion":9011,"userID":1205,"estimate":5,"chosen":"1"}}},)"
        R"({"question":9012,"state":"unsent","request":{"dataset":"GeneralDataUpd","params":{"id":1205,"surname":"Взломов"}}})"
        R"(]})");
    f.login("petrova@demo.arm", "Petrova2026");
    texts.clear();
    for (const auto& m : f.messages()) texts.append(m.text);
    QVERIFY2(texts.filter("не являются ответами на вопросы этого теста (1)").size() == 1,
             qPrintable(texts.join("\n")));
    QVERIFY2(texts.filter("отправлены на сервер").isEmpty(), qPrintable(texts.join("\n")));
    QVERIFY2(texts.contains("Тестирование «Математика: отборочный тест» завершено."),
             qPrintable(texts.join("\n")));
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 3);
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205"), 1);
    QCOMPARE(f.scalar("SELECT surname FROM gor_users WHERE id=1205"), nameBefore);
}

// The time runs out while the first question's choices are being fetched over a hung link: no
// question is shown after the end, and the run is written off whole.
void RunEdgesTest::noQuestionShowsAfterTheEnd() {
    ClientFixture f(quickTimeouts);
    f.showMainWindow();
    f.login("petrova@demo.arm", "Petrova2026");
    FaultProxy proxy(f.server.dataPort());
    std::atomic<bool> hung = true;
    proxy.setRule(faultFor("Answer", Fault::Hold, [&] { return hung.load(); }));
    DataForm->connection().setServer("127.0.0.1", proxy.port());
    Probe probe;
    QTimer shorten;  // once the run started, its time is 3 s
    shorten.setSingleShot(true);
    QObject::connect(&shorten, &QTimer::timeout,
                     [] { MainForm->msStop = QDateTime::currentDateTime().addSecs(3); });
    shorten.start(100);
    probe.questionForbidden = [] { return !MainForm->LimitTimeTest; };
    Seen seen;
    runTest(902, {chooseRadio(0), tick({0}), write("Ответ")}, seen);
    hung = false;
    QVERIFY(!probe.questionShownWhenForbidden);
    QCOMPARE(seen.labels.size(), 0);
    QCOMPARE(count(f,
                   "SELECT count(*) FROM gor_resulttest WHERE userId=1205 AND estimate=0 AND "
                   "idThemeLearning=902"),
             2);
    QCOMPARE(count(f,
                   "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND "
                   "idThemeLearning=902 AND bodyAnswer=''"),
             1);
    QCOMPARE(f.messages().value(0).text, QString("Тестирование завершено."));
}

// A question whose data has no right answer is refused on its own: the pupil is told in the
// next question, the run goes on, and the end names the test and each question's fate.
void RunEdgesTest::oneRefusalConcernsOneQuestion() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    f.server.database.run("UPDATE gor_answers SET rightAnswer=0 WHERE idQuestion=9012");
    QString line;
    QList<Act> acts = kWholeRun;
    acts[2] = [&](TFormAnswer* w) {
        (void)QTest::qWaitFor([&] { return w->SendState->text().contains("не принял"); });
        line = w->SendState->text();
        chooseRadio(1)(w);
    };
    Seen seen;
    runTest(901, acts, seen);
    QCOMPARE(seen.labels.size(), 4);
    QVERIFY2(line.startsWith("Сервер не принял ответ на вопрос № 2: У вопроса нет правильного "
                             "ответа"),
             qPrintable(line));
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageKind::Warning);
    QCOMPARE(shown[0].text,
             QString("Тестирование «Математика: отборочный тест» завершено.\nЗаписаны ответы на "
                     "вопросы № 1, 3–4.\nСервер не принял ответ на вопрос № 2: У вопроса нет "
                     "правильного ответа в базе данных; ответ не может быть оценён. Сообщите "
                     "организаторам.\nС нулевой оценкой записаны вопросы № 2."));
    QCOMPARE(score(f, 9011), 5.0);
    QCOMPARE(score(f, 9012), 0.0);
    QVERIFY(score(f, 9013) >= 0);
    QCOMPARE(count(f,
                   "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND "
                   "bodyAnswer='Ответ'"),
             1);
}

// The server is stopped before the last answer: the wait for it is not left by Enter, Esc or
// Space, leaving asks first, and once left the answers still go as soon as the server is back,
// without a login.
void RunEdgesTest::theAnswersWaitProtectsThePupil() {
    ClientFixture f(quickTimeouts);
    f.showMainWindow();
    ServerProcess server(f.server.database.config(), "answers-wait");
    DataForm->connection().setServer("127.0.0.1", server.port());
    f.login("petrova@demo.arm", "Petrova2026");
    bool keysLeftIt = true, askedFirst = false;
    QString waitText;
    QList<Act> acts = kWholeRun;
    acts[3] = [&](TFormAnswer* w) {
        stopProcess(server.pid());
        onNextDialog(
            [&](QDialog* wait) {
                for (auto key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
                    QTest::keyClick(
                        QApplication::focusWidget() ? QApplication::focusWidget() : wait, key);
                    QTest::qWait(50);
                }
                keysLeftIt = !wait->isVisible();
                waitText = wait->findChild<QLabel*>("AnswersWaitText")->text();
                f.messages();
                MessageBox::setNextAnswer(QMessageBox::Yes);
                wait->findChild<QPushButton*>("AnswersWaitLeave")->click();
                const auto asked = f.messages();
                askedFirst = asked.size() == 1 && asked[0].kind == MessageKind::Confirmation;
            },
            [](QDialog* d) { return d->objectName() == "AnswersWait"; });
        write("Ответ")(w);
    };
    Seen seen;
    runTest(901, acts, seen);
    QVERIFY(!keysLeftIt);
    QVERIFY2(waitText.startsWith("Ответы отправляются на сервер. Осталось: 1."),
             qPrintable(waitText));
    QVERIFY(askedFirst);
    QVERIFY(f.messages().value(0).text.contains("не все ответы записаны на сервер"));
    ::kill(server.pid(), SIGCONT);
    QVERIFY(QTest::qWaitFor([&] { return MainForm->sendingRuns_.empty(); }, 40000));
    expectWholeRun(f, "sent without a login");
    QCOMPARE(MainForm->answersPanel->text(),
             QString("Ответы теста «Математика: отборочный тест» отправлены на сервер"));
    QVERIFY(!QFile::exists(journalFile(901)));
}

// The session ends mid-run and another pupil logs in: the first pupil's question and countdown
// go before anything of hers shows, she hears nothing of his answers, and his journal waits for
// him.
void RunEdgesTest::theNextPupilNeverSeesThePreviousRun() {
    ClientFixture f;
    f.showMainWindow();
    f.login("petrova@demo.arm", "Petrova2026");
    Probe probe;
    probe.questionForbidden = [] { return DataForm->userID != kPetrova && DataForm->userID > 0; };
    Seen seen;
    runTest(902,
            {chooseRadio(1),
             [&](TFormAnswer* w) {
                 f.server.database.run("DELETE FROM gor_sessions WHERE userID=1205");
                 // Her login shows the announcement: she reads it for a while.
                 f.server.database.run("UPDATE gor_advertisement1 SET isActive=1");
                 onNextDialog(
                     [&f](QDialog*) {
                         FormCheckauthorization->ComboBox1->setEditText("ivanov@demo.arm");
                         FormCheckauthorization->Edit2->setText("Ivanov2026");
                         onNextDialog(
                             [&f](QDialog* announcement) {
                                 QTest::qWait(300);
                                 f.server.database.run("UPDATE gor_advertisement1 SET isActive=0");
                                 announcement->accept();
                             },
                             [](QDialog* d) { return d->objectName() == "FormAnnPrewiew"; });
                         FormCheckauthorization->BitBtn1->click();
                     },
                     [](QDialog* d) { return d == FormCheckauthorization; });
                 tick({0, 2})(w);
             },
             nullptr},  // the third question waits for the pupil while the login comes
            seen);
    QVERIFY(DataForm->userID != kPetrova && DataForm->userID > 0);
    QVERIFY(!probe.questionShownWhenForbidden);
    QVERIFY(!probe.runStateShownWhenForbidden);
    // The two answered; the third shows only when it came before the refused answer's login
    // (on a busy machine the login comes first, and the run's windows go before it shows).
    QVERIFY2(seen.labels.size() == 2 || seen.labels.size() == 3, qPrintable(seen.labels.join('|')));
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);  // the server's words on the ended session, nothing of the run
    QCOMPARE(shown[0].kind, MessageKind::Error);
    QVERIFY(QFile::exists(journalFile(902)));
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 1);
    // His next login sends what waited and writes off the rest.
    f.login("petrova@demo.arm", "Petrova2026");
    QCOMPARE(f.messages().value(0).text,
             QString("Ответы теста «Физика: тест с ограничением времени», сохранённые на этом "
                     "компьютере, отправлены на сервер."));
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 2);
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205"), 1);
}

ARM_WINDOW_TEST(RunEdgesTest)

}  // namespace run_edges_test
#include "run_edges_test.moc"
