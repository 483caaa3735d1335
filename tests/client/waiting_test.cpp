// No request holds a window: with the real server stopped mid-request, the window's thread goes
// on (painting, timers), shows that it waits, and the request completes once the server is back.
#include <signal.h>
#include <sys/socket.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <chrono>
#include <future>
#include <thread>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "app/TMainForm.h"
#include "data/Dataset.h"
#include "data/DocumentServer.h"
#include "data/RequestWait.h"
#include "data/TDataForm.h"
#include "fault_proxy.h"
#include "hostile_server.h"
#include "server_process.h"

namespace waiting_test {

using namespace arm::client;
using arm::test::ClientFixture;

namespace {

struct Wait {
    qint64 longestPauseMs = 0;
    bool busyShown = false;  // the busy cursor and the status bar's words, after a second
};

// Runs `request` with the server stopped for `hangMs` from its start, watching the window's
// event loop with a 10 ms timer.
Wait watch(pid_t server, const std::function<void()>& request, int hangMs) {
    Wait wait;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        wait.longestPauseMs = std::max(wait.longestPauseMs, now - last);
        last = now;
        if (now > 1000 && QApplication::overrideCursor() != nullptr &&
            MainForm->statusPanels[1]->text().startsWith("Ожидание ответа сервера… "))
            wait.busyShown = true;
    });
    arm::test::stopProcess(server);
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(hangMs));
        ::kill(server, SIGCONT);
    });
    clock.start();
    probe.start();
    try {
        request();
    } catch (...) {
        resume.join();
        throw;
    }
    probe.stop();
    resume.join();
    return wait;
}

}  // namespace

class WaitingTest : public QObject {
    Q_OBJECT
  private slots:
    void aStoppedServerHoldsNoWindow();
    void aReadCanBeGivenUp();
    void eachKindOfRequestHasItsTimeout();
    void aBusyServerSaysWhenToTryAgain();
    void aWindowOpenedDuringAWaitTakesItsInput();
    void aCloseDuringAWaitComesAfterIt();
    void closingTheOfferGivesTheWaitUp();
    void aReadWhoseConnectionBrokeIsTriedOnceMore();
    void anEndlessReplyIsCutShort();
    void redirectsGoNowhereElse();
};

void WaitingTest::aStoppedServerHoldsNoWindow() {
    ClientFixture f;
    f.showMainWindow();
    arm::test::ServerProcess server(f.server.database.config(), "waiting");
    DataForm->connection().setServer("127.0.0.1", server.port());
    f.login("ivanov@demo.arm", "Ivanov2026");
    QCOMPARE(DataForm->userID, 1204);
    const QString templateUrl = QString("http://127.0.0.1:%1/Images/d42.jpg").arg(server.docPort());
    struct Case {
        const char* what;
        std::function<void()> request;
    } cases[] = {
        {"a dataset open",
         [] {
             Dataset& areas = DataForm->dataset("Qarea");
             areas.close();
             areas.open();
             QVERIFY(areas.recordCount() > 0);
         }},
        {"a write",
         [] {
             Dataset& lastEnter = DataForm->dataset("LastEnter");
             lastEnter.close();
             lastEnter.setParam("userID", 1204);
             lastEnter.execute();
         }},
        {"a login", [] { DataForm->authorization("ivanov@demo.arm", "Ivanov2026"); }},
        {"a template fetch",
         [&] { QVERIFY(httpGet(templateUrl, DataForm->settings()).size() > 1000); }},
    };
    for (const auto& c : cases) {
        const Wait wait = watch(server.pid(), c.request, 3000);
        QVERIFY2(
            wait.longestPauseMs < 250,
            qPrintable(
                QString("%1: the window stood still %2 ms").arg(c.what).arg(wait.longestPauseMs)));
        QVERIFY2(wait.busyShown, c.what);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!MainForm->statusPanels[1]->text().startsWith("Ожидание"));
    }
    QCOMPARE(DataForm->userID, 1204);
    QVERIFY(f.messages().isEmpty());
}

// A read that waits long can be given up: the offer comes after 10 s, and the request ends
// with a refusal in words while the server still hangs.
void WaitingTest::aReadCanBeGivenUp() {
    ClientFixture f;
    f.showMainWindow();
    arm::test::ServerProcess server(f.server.database.config(), "giving-up");
    DataForm->connection().setServer("127.0.0.1", server.port());
    QTimer giveUp;
    giveUp.setInterval(100);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "RequestWaitOffer" && w->isVisible())
                if (auto* button = w->findChild<QPushButton*>())
                    // Through the offer's native window, as a click on the screen comes.
                    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                                      button->mapTo(w, button->rect().center()));
    });
    giveUp.start();
    QElapsedTimer clock;
    clock.start();
    QString refusal;
    qint64 givenUpAfterMs = 0;
    watch(
        server.pid(),
        [&] {
            refusal = arm::test::openAreas();
            givenUpAfterMs = clock.elapsed();
        },
        14000);
    giveUp.stop();
    QCOMPARE(refusal, QString("Запрос отменён: сервер не ответил"));
    QVERIFY2(givenUpAfterMs >= 10000 && givenUpAfterMs < 12000,
             qPrintable(QString::number(givenUpAfterMs)));
}

// A request waits no longer than its kind's timeout: the data service's reads and writes the
// request timeout, a file fetch as long as bytes keep coming and no longer once they stop.
void WaitingTest::eachKindOfRequestHasItsTimeout() {
    ClientFixture f([](ClientSettings& s) {
        s.requestSeconds = 2;
        s.stallSeconds = 2;
    });
    arm::test::ServerProcess server(f.server.database.config(), "timeouts");
    DataForm->connection().setServer("127.0.0.1", server.port());
    const QString picture = QString("http://127.0.0.1:%1/Images/d42.jpg").arg(server.docPort());
    struct Case {
        const char* what;
        std::function<void()> request;
        const char* refusal;
    } cases[] = {
        {"a dataset open",
         [] {
             Dataset& areas = DataForm->dataset("Qarea");
             areas.close();
             areas.open();
         },
         "Нет связи с сервером"},
        {"a file fetch", [&] { httpGet(picture, DataForm->settings()); },
         "Нет связи с сервером документов"},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        QString refusal;
        qint64 failedAfterMs = 0;
        clock.start();
        watch(
            server.pid(),
            [&] {
                try {
                    c.request();
                } catch (const RequestError& e) {
                    refusal = QString::fromUtf8(e.what());
                }
                failedAfterMs = clock.elapsed();
            },
            6000);
        QVERIFY2(refusal.startsWith(c.refusal), qPrintable(QString(c.what) + ": " + refusal));
        QVERIFY2(failedAfterMs >= 1900 && failedAfterMs < 4500,
                 qPrintable(QString("%1 failed after %2 ms").arg(c.what).arg(failedAfterMs)));
    }
}

// A login refused by a busy server (its password checks queued past the limit: 503 with
// Retry-After) says when to try again.
void WaitingTest::aBusyServerSaysWhenToTryAgain() {
    ClientFixture f({}, [](arm::server::Settings& s) {
        s.bcryptThreads = 1;
        s.bcryptWaitSeconds = 0;
    });
    // The one password thread is busy and one more check waits for it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto& bcrypt = f.server.services().bcrypt;
    auto running = bcrypt.submit([released] { released.wait(); }, "busy");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto queued = bcrypt.submit([released] { released.wait(); }, "busy");
    QString refusal;
    try {
        f.login("ivanov@demo.arm", "Ivanov2026");
    } catch (const RequestError& e) {
        refusal = QString::fromUtf8(e.what());  // what the error dialog shows
    }
    release.set_value();
    // The server's words say when; the workstation does not say it twice.
    QCOMPARE(refusal, QString("Сервер перегружен, повторите вход через 5 с"));
    QVERIFY(DataForm->userID <= 0);
}

ARM_WINDOW_TEST(WaitingTest)

// A message or the login that opens while another request waits (a timer, the server ending the
// session) takes the pupil's keys and clicks at once; the window that waits still takes none.
void WaitingTest::aWindowOpenedDuringAWaitTakesItsInput() {
    ClientFixture f;
    f.showMainWindow();
    QWidget waiting;
    auto* again = new QPushButton("Ещё раз", &waiting);
    int againClicks = 0;
    QObject::connect(again, &QPushButton::clicked, [&] { ++againClicks; });
    waiting.show();
    QDialog opened;
    auto* edit = new QLineEdit(&opened);
    auto* ok = new QPushButton("OK", &opened);
    QObject::connect(ok, &QPushButton::clicked, &opened, &QDialog::accept);
    auto* layout = new QVBoxLayout(&opened);
    layout->addWidget(edit);
    layout->addWidget(ok);
    QString typed;
    bool closedDuringTheWait = false;
    QTimer::singleShot(100, [&] {
        opened.setWindowModality(Qt::ApplicationModal);
        opened.show();
        QTest::keyClicks(edit, "petrova");
        typed = edit->text();
        QTest::mouseClick(ok, Qt::LeftButton);
        closedDuringTheWait = !opened.isVisible() && RequestWait::waiting();
        QTest::mouseClick(again, Qt::LeftButton);
    });
    RequestWait::run([] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    QCOMPARE(typed, QString("petrova"));
    QVERIFY(closedDuringTheWait);
    QCOMPARE(againClicks, 0);
}

// The main window closed while a request waits stays until the waiting handler has gone on,
// then closes: the program never ends under it, nor lingers unseen.
void WaitingTest::aCloseDuringAWaitComesAfterIt() {
    ClientFixture f;
    f.showMainWindow();
    QApplication::setQuitOnLastWindowClosed(false);  // the test program goes on
    bool shownDuringTheWait = false;
    QTimer::singleShot(100, [&] {
        MainForm->close();
        shownDuringTheWait = MainForm->isVisible();
    });
    RequestWait::run([] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); });
    const bool shownAfter = MainForm->isVisible();
    QVERIFY(QTest::qWaitFor([] { return !MainForm->isVisible(); }, 2000));
    QApplication::setQuitOnLastWindowClosed(true);
    QVERIFY(shownDuringTheWait);
    QVERIFY(shownAfter);
}

// The offer to give a long wait up, closed by its window's close box, gives it up like its
// button: it does not come back.
void WaitingTest::closingTheOfferGivesTheWaitUp() {
    ClientFixture f;
    f.showMainWindow();
    int offersSeen = 0;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "RequestWaitOffer" && w->isVisible()) {
                ++offersSeen;
                w->close();
            }
    });
    closer.start();
    std::atomic<bool> giveUp = false;
    QElapsedTimer clock;
    clock.start();
    RequestWait::run(
        [&] {
            while (!giveUp && clock.elapsed() < 15000)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        },
        &giveUp);
    closer.stop();
    QVERIFY(giveUp);
    QCOMPARE(offersSeen, 1);
    QVERIFY2(clock.elapsed() < 11500, qPrintable(QString::number(clock.elapsed())));
}

// On a link that resets connections, a read whose reply was lost is tried once more before the
// pupil sees an error; a write is never sent twice by the request layer.
void WaitingTest::aReadWhoseConnectionBrokeIsTriedOnceMore() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    arm::test::FaultProxy proxy(f.server.dataPort());
    auto losses = std::make_shared<std::atomic<int>>(1);
    proxy.setRule([losses](const std::string&) {
        return (*losses)-- > 0 ? arm::test::FaultProxy::Fault::LoseReply
                               : arm::test::FaultProxy::Fault::None;
    });
    DataForm->connection().setServer("127.0.0.1", proxy.port());
    Dataset& areas = DataForm->dataset("Qarea");
    areas.close();
    areas.open();
    QVERIFY(areas.recordCount() > 0);
    QCOMPARE(proxy.seen("\"Qarea\""), 2);
    *losses = 1;
    Dataset& lastEnter = DataForm->dataset("LastEnter");
    lastEnter.close();
    lastEnter.setParam("userID", 1204);
    QString refusal;
    try {
        lastEnter.execute();
    } catch (const RequestError& e) {
        refusal = QString::fromUtf8(e.what());
    }
    QCOMPARE(refusal, QString("Нет связи с сервером"));
    QCOMPARE(proxy.seen("\"LastEnter\""), 1);
}

// A hostile data service answers a read with a reply of 1 GiB, declared or endless and chunked:
// the client refuses the first at its head and cuts the second after a few MiB, and says so,
// instead of holding it until memory runs out.
void WaitingTest::anEndlessReplyIsCutShort() {
    ClientFixture f;
    const struct {
        arm::test::Framing framing;
        int pauseMs;         // after each 64 KiB
        long long mostSent;  // the declared length is refused before the limit's bytes come
    } cases[] = {
        {arm::test::Framing::DeclaredLength, 2, 4 << 20},
        // At most some 60 MB/s, a fast school link (on loopback the network layer's own thread
        // may outrun the window's by hundreds of MB before the cut: see the bench).
        {arm::test::Framing::Chunked, 1, 1LL << 30},
    };
    for (const auto& c : cases) {
        std::atomic<long long> sent = 0;
        arm::test::HostileServer hostile("127.0.0.1", [&](int client, const std::string&) {
            arm::test::sendEndlessReply(client, "{\"fields\":[],\"rows\":[", c.pauseMs, sent,
                                        c.framing);
        });
        DataForm->connection().setServer("127.0.0.1", hostile.port());
        QString refusal;
        const long long grew = arm::test::peakKiBDuring([&] { refusal = arm::test::openAreas(); });
        QCOMPARE(refusal, QString("Сервер прислал слишком большой ответ"));
        qInfo("%lld MB sent, peak memory %lld KiB above the start", sent / 1000000, grew);
        QVERIFY2(grew < 48 * 1024, qPrintable(QString("%1 KiB").arg(grew)));
        QVERIFY2(sent < c.mostSent, qPrintable(QString("%1 bytes").arg(sent)));
    }
}

// Redirects of the document server: a fetch follows one to the server's own host, never to
// another host or scheme; the appeal upload follows none, so the file and the session stay.
void WaitingTest::redirectsGoNowhereElse() {
    arm::test::HostileServer elsewhere("127.0.0.2", [](int client, const std::string&) {
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstole";
        (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    });
    const std::string away = "http://127.0.0.2:" + std::to_string(elsewhere.port()) + "/x";
    arm::test::HostileServer own("127.0.0.1", [&](int client, const std::string& request) {
        const std::string to = request.rfind("GET /here", 0) == 0   ? "/there"
                               : request.rfind("GET /file", 0) == 0 ? "file:///etc/passwd"
                                                                    : away;
        const std::string reply = request.rfind("GET /there", 0) == 0
                                      ? "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nmine"
                                      : "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + to +
                                            "\r\nContent-Length: 0\r\n\r\n";
        (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    });
    ClientFixture f([&](ClientSettings& s) {
        s.documentBase = QString("http://127.0.0.1:%1/").arg(own.port());
    });
    const QString base = DataForm->settings().documentBaseUrl();
    QCOMPARE(httpGet(base + "here", DataForm->settings()), QByteArray("mine"));
    for (const char* path : {"away", "file"}) {
        QString refusal;
        try {
            httpGet(base + path, DataForm->settings());
        } catch (const RequestError& e) {
            refusal = QString::fromUtf8(e.what());
        }
        QVERIFY2(refusal.startsWith("Сервер документов перенаправил запрос на другой адрес"),
                 qPrintable(QString(path) + ": " + refusal));
    }
    QTemporaryDir dir;
    const QString file = dir.path() + "/appeal.doc";
    QFile(file).open(QIODevice::WriteOnly);
    QString refusal;
    try {
        uploadAppeal(base + "hostAppeal.php", DataForm->settings(), "session-token", file,
                     "1204_35_7.doc");
    } catch (const RequestError& e) {
        refusal = QString::fromUtf8(e.what());
    }
    QVERIFY(!refusal.isEmpty());
    QVERIFY(elsewhere.requests().empty());
}

}  // namespace waiting_test
#include "waiting_test.moc"
