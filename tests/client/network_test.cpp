// The workstation's link to the data service: TLS that trusts only the authority it is given,
// the proxy it is told to use, and one connection kept for a session's requests.
#include <QtTest>

#include <cstdlib>
#include <string>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "data/Dataset.h"
#include "data/RemoteConnection.h"
#include "data/TDataForm.h"
#include "fault_proxy.h"

namespace network_test {

using namespace arm::client;
using namespace arm::test;

namespace {

// A certificate authority, a server certificate it signed for 127.0.0.1, and a self-signed one
// for the same address, in `dir`.
void makeCertificates(const std::string& dir) {
    const std::string run =
        "cd '" + dir +
        "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 "
        "-subj /CN=arm-test-ca 2>/dev/null && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj /CN=127.0.0.1 2>/dev/null && "
        "printf 'subjectAltName=IP:127.0.0.1' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 1 -extfile san.ext 2>/dev/null && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    QVERIFY(std::system(run.c_str()) == 0);
}

}  // namespace

class NetworkTest : public QObject {
    Q_OBJECT
  private slots:
    void tlsTrustsOnlyTheAuthorityGiven();
    void theProxySettingIsUsedAndOneConnectionServesASession();
};

void NetworkTest::tlsTrustsOnlyTheAuthorityGiven() {
    QTemporaryDir dir;
    makeCertificates(dir.path().toStdString());
    struct Case {
        const char* what;
        const char* certificate;
        bool taken;
    } cases[] = {
        {"signed by the authority given", "server", true},
        {"self-signed", "self", false},
    };
    for (const auto& c : cases) {
        const std::string base = dir.path().toStdString() + "/" + c.certificate;
        ClientFixture f(
            [&](ClientSettings& s) {
                s.useTls = true;
                s.caFile = dir.path() + "/ca.pem";
            },
            [&](arm::server::Settings& s) {
                s.dataTlsCert = base + ".pem";
                s.dataTlsKey = base + ".key";
            });
        const QString refusal = openAreas();
        if (c.taken)
            QVERIFY2(refusal.isEmpty(), qPrintable(c.what + (": " + refusal)));
        else
            QVERIFY2(refusal == "Нет связи с сервером: сертификат сервера не прошёл проверку",
                     qPrintable(c.what + (": " + refusal)));
    }
}

// The school's proxy named in the settings carries every request, and a session's requests
// share one kept connection instead of one each.
void NetworkTest::theProxySettingIsUsedAndOneConnectionServesASession() {
    FaultProxy proxy(0);
    ClientFixture f(
        [&](ClientSettings& s) { s.proxy = QString("http://127.0.0.1:%1").arg(proxy.port()); });
    proxy.setTarget(f.server.dataPort());
    f.login("ivanov@demo.arm", "Ivanov2026");
    QCOMPARE(DataForm->userID, 1204);
    for (int i = 0; i < 10; ++i) QCOMPARE(openAreas(), QString());
    QVERIFY2(proxy.asToAProxy() >= 12, qPrintable(QString::number(proxy.asToAProxy())));
    QVERIFY2(proxy.connections() <= 2, qPrintable(QString::number(proxy.connections())));
}

ARM_WINDOW_TEST(NetworkTest)

}  // namespace network_test
#include "network_test.moc"
