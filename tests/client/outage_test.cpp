// A test run goes on through an outage of the real server: confirmed answers wait in the
// pupil's journal and reach the server once it is back (stopped, killed and restarted, or
// refusing with 503); a run whose time ends meanwhile is written off whole; a journal left by
// an ended run is sent at the next login; a session ended mid-run asks for the login and the
// run goes on.
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

#include "ClientFixture.h"
#include "RunActs.h"
#include "WindowTests.h"
#include "accounts/TFormCheckauthorization.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "server_process.h"
#include "testing/AnswerJournal.h"
#include "testing/TFormAnswer.h"
#include "testing/TestRun.h"

namespace outage_test {

using namespace arm::client;
using namespace arm::test;

namespace {

// Watches the window's thread for the whole run: its longest pause, and every text the
// answers' line in the status bar has shown.
struct Watch {
    qint64 longestPauseMs = 0;
    QStringList panelTexts;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer probe;
    Watch() {
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestPauseMs = std::max(longestPauseMs, now - last);
            last = now;
            const QString text = MainForm->answersPanel->text();
            if (!text.isEmpty() && !panelTexts.contains(text)) panelTexts.append(text);
        });
        clock.start();
        probe.start();
    }
};

// Petrova's run of test 901 as answered below: every question has its row.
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
}

QString journalFile(int test) {
    return AnswerJournal::folder() + QString("/1205-%1.json").arg(test);
}

// The live run's journal holds no answer the client has not had the server's word for.
bool nothingUnsent() {
    return !MainForm->run_ || MainForm->run_->journal().unsent() == 0;
}

// Runs `later` on a thread of its own after `ms`, so that the window's thread goes on.
struct Later {
    std::thread thread;
    Later(int ms, std::function<void()> later)
        : thread([ms, later] {
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              later();
          }) {}
    ~Later() { thread.join(); }
};

void quickTimeouts(ClientSettings& s) {
    s.requestSeconds = 2;
}

}  // namespace

class OutageTest : public QObject {
    Q_OBJECT
  private slots:
    void answersOutliveTheServer();
    void timeOverDuringAnOutageWritesTheRunOff();
    void aJournalLeftBehindIsSentAtTheNextLogin();
    void aSessionEndedMidRunGoesOnAfterTheLogin();
};

// The server stops (SIGSTOP), is killed and restarted, or refuses with 503, while the pupil
// answers: he goes on without waiting, the answers wait on his computer, the line says so, and
// the end waits until the server has them all.
void OutageTest::answersOutliveTheServer() {
    struct Case {
        const char* what;
        std::function<void(ServerProcess&, ClientFixture&, std::unique_ptr<Later>&)> outage;
    } cases[] = {
        {"stopped",
         [](ServerProcess& s, ClientFixture&, std::unique_ptr<Later>& back) {
             stopProcess(s.pid());
             back = std::make_unique<Later>(3000, [&s] { ::kill(s.pid(), SIGCONT); });
         }},
        {"killed and restarted",
         [](ServerProcess& s, ClientFixture&, std::unique_ptr<Later>& back) {
             back = std::make_unique<Later>(0, [&s] { s.restart(3000); });
         }},
        {"refusing with 503",
         [](ServerProcess&, ClientFixture& f, std::unique_ptr<Later>& back) {
             // The in-process server with its one database connection held: every request
             // waits a second for it and is refused with 503.
             DataForm->connection().setServer("127.0.0.1", f.server.dataPort());
             auto held = std::make_shared<arm::db::Pool::Lease>(f.server.services().pool.borrow());
             back = std::make_unique<Later>(3000, [held]() mutable { held.reset(); });
         }},
    };
    for (const auto& c : cases) {
        ClientFixture f(quickTimeouts, [](arm::server::Settings& s) {
            s.dbPoolSize = 1;
            s.dbWaitSeconds = 1;
        });
        f.showMainWindow();
        ServerProcess server(f.server.database.config(), "outage");
        DataForm->connection().setServer("127.0.0.1", server.port());
        f.login("petrova@demo.arm", "Petrova2026");
        QCOMPARE(DataForm->userID, 1205);
        std::unique_ptr<Later> back;
        QStringList questionLines;
        Watch watch;
        Seen seen;
        runTest(901,
                {chooseRadio(1),
                 [&](TFormAnswer* w) {
                     // Stored, and its reply taken: the outage begins with nothing unsent.
                     (void)QTest::qWaitFor([&] { return score(f, 9011) == 5 && nothingUnsent(); });
                     c.outage(server, f, back);
                     tick({0, 1, 3})(w);
                 },
                 [&](TFormAnswer* w) {
                     // The answer before waits; the pupil is told so once a try has failed.
                     (void)QTest::qWaitFor(
                         [&] { return w->SendState->text().startsWith("Нет связи"); }, 8000);
                     questionLines.append(w->SendState->text());
                     chooseRadio(1)(w);
                 },
                 [&](TFormAnswer* w) {
                     (void)QTest::qWaitFor(
                         [&] { return w->SendState->text() == "Связь с сервером восстановлена"; },
                         20000);
                     questionLines.append(w->SendState->text());
                     write("Ответ")(w);
                 }},
                seen);
        back.reset();
        QCOMPARE(seen.labels.size(), 4);
        QVERIFY2(
            questionLines.value(0).startsWith("Нет связи с сервером. Не отправлено ответов: 1."),
            qPrintable(c.what + (": " + questionLines.value(0))));
        QCOMPARE(questionLines.value(1), QString("Связь с сервером восстановлена"));
        qInfo("%s: the window's longest pause %lld ms", c.what, watch.longestPauseMs);
        QVERIFY2(
            watch.longestPauseMs < 250,
            qPrintable(
                QString("%1: the window stood still %2 ms").arg(c.what).arg(watch.longestPauseMs)));
        QVERIFY2(watch.panelTexts.contains("Связь с сервером восстановлена"),
                 qPrintable(c.what + (": " + watch.panelTexts.join(" | "))));
        const auto shown = f.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("Тестирование завершено."));
        expectWholeRun(f, c.what);
        QVERIFY(!QFile::exists(journalFile(901)));
    }
}

// The time runs out while the server is stopped: once it is back, the answer confirmed in time
// but sent too late is refused, and that question and the rest are written off; the pupil is
// told which one.
void OutageTest::timeOverDuringAnOutageWritesTheRunOff() {
    ClientFixture f(quickTimeouts);
    f.showMainWindow();
    ServerProcess server(f.server.database.config(), "time-over");
    DataForm->connection().setServer("127.0.0.1", server.port());
    f.login("petrova@demo.arm", "Petrova2026");
    std::unique_ptr<Later> back;
    QString nearEndLine;
    Seen seen;
    runTest(902,
            {chooseRadio(1),
             [&](TFormAnswer* w) {
                 (void)QTest::qWaitFor([&] { return score(f, 9021) == 5; });  // stored in time
                 stopProcess(server.pid());
                 // By the server's clock the pupil's time is over before the answer arrives.
                 f.server.database.run(
                     "UPDATE gor_testattempts SET started = NOW() - INTERVAL 1 "
                     "HOUR WHERE userID=1205");
                 tick({0, 2})(w);
             },
             [&](TFormAnswer* w) {
                 MainForm->msStop = QDateTime::currentDateTime().addSecs(4);
                 back = std::make_unique<Later>(6000, [&] { ::kill(server.pid(), SIGCONT); });
                 // The answer waits near the end: the pupil learns that the server's clock
                 // decides.
                 (void)QTest::qWaitFor(
                     [&] { return w->SendState->text().contains("засчитываются"); }, 3800);
                 nearEndLine = w->SendState->text();
             }},
            seen);
    back.reset();
    QCOMPARE(seen.labels.size(), 3);
    QCOMPARE(score(f, 9021), 5.0);
    QCOMPARE(score(f, 9022), 0.0);
    QCOMPARE(count(f,
                   "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND "
                   "idQuestion=9023 AND bodyAnswer=''"),
             1);
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageKind::Warning);
    QCOMPARE(shown[0].text,
             QString("Тестирование «Физика: тест с ограничением времени» завершено.\nЗаписаны "
                     "ответы на вопросы № 1.\nСервер не принял ответ на вопрос № 2: Время "
                     "тестирования истекло: ответ не принят.\nС нулевой оценкой записаны "
                     "вопросы № 2–3."));
    QVERIFY2(nearEndLine.contains("Ответы засчитываются, только если дойдут до сервера вовремя"),
             qPrintable(nearEndLine));
    QVERIFY(!QFile::exists(journalFile(902)));
}

// The pupil does not wait for the server at the end and closes the program: his answers stay on
// this computer, and his next login sends them.
void OutageTest::aJournalLeftBehindIsSentAtTheNextLogin() {
    ClientFixture f(quickTimeouts);
    f.showMainWindow();
    ServerProcess server(f.server.database.config(), "left-behind");
    DataForm->connection().setServer("127.0.0.1", server.port());
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    runTest(901,
            {[&](TFormAnswer* w) {
                 stopProcess(server.pid());
                 chooseRadio(1)(w);
             },
             tick({0, 1, 3}), chooseRadio(1),
             [&](TFormAnswer* w) {
                 onNextDialog(
                     [](QDialog* wait) {
                         QVERIFY(wait->findChild<QLabel*>("AnswersWaitText")
                                     ->text()
                                     .startsWith("Ответы отправляются на сервер. Осталось: 4."));
                         MessageBox::setNextAnswer(QMessageBox::Yes);  // asked first
                         wait->findChild<QPushButton*>("AnswersWaitLeave")->click();
                     },
                     [](QDialog* d) { return d->objectName() == "AnswersWait"; });
                 write("Ответ")(w);
             }},
            seen);
    const auto shown = f.messages();
    QCOMPARE(shown.value(0).kind, MessageKind::Confirmation);
    QCOMPARE(shown.value(1).text,
             QString("Тестирование «Математика: отборочный тест» завершено, но не все ответы "
                     "записаны на сервер (не отправлено: 4). Они сохранены на этом компьютере и "
                     "будут отправлены, как только сервер ответит, или при следующем входе в "
                     "программу."));
    QVERIFY(QFile::exists(journalFile(901)));
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 0);
    MainForm->sendingRuns_.clear();  // the program is closed
    ::kill(server.pid(), SIGCONT);

    f.login("petrova@demo.arm", "Petrova2026");
    QCOMPARE(DataForm->userID, 1205);
    QCOMPARE(f.messages().value(0).text,
             QString("Ответы теста «Математика: отборочный тест», сохранённые на этом "
                     "компьютере, отправлены на сервер."));
    expectWholeRun(f, "sent at the next login");
    QVERIFY(!QFile::exists(journalFile(901)));
}

// The server ends the session while the pupil answers: he is told, logs in again, and the same
// run goes on; the answer confirmed meanwhile is stored.
void OutageTest::aSessionEndedMidRunGoesOnAfterTheLogin() {
    ClientFixture f(quickTimeouts);
    f.showMainWindow();
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    runTest(901,
            {chooseRadio(1),
             [&](TFormAnswer* w) {
                 f.server.database.run("DELETE FROM gor_sessions WHERE userID=1205");
                 onNextDialog(
                     [](QDialog*) {
                         FormCheckauthorization->ComboBox1->setEditText("petrova@demo.arm");
                         FormCheckauthorization->Edit2->setText("Petrova2026");
                         FormCheckauthorization->BitBtn1->click();
                     },
                     [](QDialog* d) { return d == FormCheckauthorization; });
                 tick({0, 1, 3})(w);
             },
             chooseRadio(1), write("Ответ")},
            seen);
    QCOMPARE(seen.labels.size(), 4);
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, MessageKind::Error);  // the server's words on the ended session
    QCOMPARE(shown[1].text, QString("Тестирование завершено."));
    QCOMPARE(DataForm->userID, 1205);
    expectWholeRun(f, "after the login");
}

ARM_WINDOW_TEST(OutageTest)

}  // namespace outage_test
#include "outage_test.moc"
