#include "ClientFixture.h"

#include "data/RequestWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "accounts/TFormCheckauthorization.h"
#include "app/Startup.h"
#include "app/TFormVisibleMessage.h"
#include "app/TMainForm.h"
#include "data/Dataset.h"
#include "data/RemoteConnection.h"
#include "data/TDataForm.h"
#include "ui/Shell.h"

namespace arm::test {

namespace {
// Handlers waiting for a dialog; those left over when a test ends are dropped.
QList<QTimer*> pending;
}  // namespace

QString openAreas() {
    try {
        client::Dataset& areas = client::DataForm->dataset("Qarea");
        areas.close();
        areas.open();
        return areas.recordCount() > 0 ? QString() : QString("no rows");
    } catch (const client::RequestError& e) {
        return QString::fromUtf8(e.what());
    }
}

QColor paintedColour(QTableView* grid, int row, int column) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    return grid->viewport()->grab().toImage().pixelColor(cell.left() + 2, cell.center().y());
}

void onNextDialog(const std::function<void(QDialog*)>& act,
                  const std::function<bool(QDialog*)>& wanted) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    pending.append(timer);
    QObject::connect(timer, &QTimer::timeout, [timer, act, wanted] {
        // As a pupil: nothing is done to a window while it waits for the server.
        if (client::RequestWait::waiting()) return;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || (wanted && !wanted(dialog))) return;
        pending.removeOne(timer);
        timer->stop();
        timer->deleteLater();
        const QPointer<QDialog> shown = dialog;
        act(dialog);
        // A check that failed inside act returned from it early: the dialog is closed, so that
        // the test ends with its failure instead of waiting in exec() for the suite's timeout.
        if (QTest::currentTestFailed() && shown && shown->isVisible()) shown->reject();
    });
    timer->start();
}

ClientFixture::ClientFixture(const std::function<void(client::ClientSettings&)>& adjust,
                             const std::function<void(server::Settings&)>& adjustServer)
    : server(adjustServer) {
    QDir::setCurrent(workDir.path());
    // The user's data folder (answer journals) is the test's own too.
    qputenv("XDG_DATA_HOME", (workDir.path() + "/data").toUtf8());
    client::MessageBox::setRecording(true);
    client::Shell::setRecording(true);
    settings.internetHost = "127.0.0.1";
    settings.internetPort = server.dataPort();
    settings.intranetHost = "127.0.0.2";
    settings.documentBase = QString("http://127.0.0.1:%1/").arg(server.docPort());
    if (adjust) adjust(settings);
    QFile(client::kVisibleMessageFile).open(QIODevice::WriteOnly);
    server.database.run("UPDATE gor_advertisement1 SET isActive=0");
    client::createWindows(settings);
}

ClientFixture::~ClientFixture() {
    for (QTimer* timer : pending) timer->deleteLater();
    pending.clear();
    client::destroyWindows();
    QDir::setCurrent(QDir::tempPath());
}

std::string ClientFixture::scalar(const std::string& sql) {
    const auto value = server.database.run(sql).rows.at(0).at(0);
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    if (auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
    return "NULL";
}

void ClientFixture::showMainWindow() {
    client::MainForm->show();
    QApplication::setActiveWindow(client::MainForm);
    QApplication::processEvents();
}

void ClientFixture::login(const QString& login, const QString& password) {
    onNextDialog([=](QDialog*) {
        client::FormCheckauthorization->ComboBox1->setEditText(login);
        client::FormCheckauthorization->Edit2->setText(password);
        client::FormCheckauthorization->BitBtn1->click();
    });
    client::MainForm->N2Click();
}

}  // namespace arm::test
