// Works, conclusions, the rating, and the information items of the main window, through the
// real windows against the real server, with the desktop shell recording.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtTest>

#include <cmath>

#include <curl/curl.h>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "app/TAboutBox.h"
#include "app/TMainForm.h"
#include "core/file_version.h"
#include "data/TDataForm.h"
#include "results/TFormConclusion.h"
#include "results/TFormReiting.h"
#include "results/TFormViewWorks.h"
#include "ui/MessageBox.h"
#include "ui/Shell.h"

namespace results_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::onNextDialog;

namespace {

// The status of a GET as the desktop's browser would send it.
long statusOf(const QString& url) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
    curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

}  // namespace

// The shell records what would be opened, and Shell::takeOpened() hands it over and empties the
// record, so each check sees only what was opened since the last one. Only the final test switches
// the recording off, to start a real program.
class ResultsTest : public QObject {
    Q_OBJECT
  private slots:
    void worksOpenThroughSignedLinks();
    void emptyListsOfAFreshPupil();
    void conclusionHasOnePanelPerTask();
    void ratingPaintsTheOwnRowRed();
    void informationItemsWithoutALogin();
    void fileVersionAndTheUpdateCheck();
    void updaterReallyStartedOrItsFailureShown();
};

void ResultsTest::worksOpenThroughSignedLinks() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N19");
    QVERIFY(FormViewOriginal != nullptr);
    QVERIFY(FormViewOriginal->DBGrid1->model()->rowCount() > 0);
    QCOMPARE(FormViewOriginal->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
             QString("Учебный год"));
    FormViewOriginal->BitBtn2->click();
    const QStringList opened = Shell::takeOpened();
    QCOMPARE(opened.size(), 1);
    const QString url = opened[0];
    QVERIFY2(url.startsWith(f.settings.documentBase + "untestedwork/") && url.contains("_1.PDF?"),
             qPrintable(url));
    QCOMPARE(statusOf(url), 200L);
    QCOMPARE(statusOf(url.left(url.indexOf('?'))), 403L);  // no link: refused
    QCOMPARE(statusOf(url.left(url.size() - 1) + (url.endsWith('0') ? "1" : "0")), 403L);
    MainForm->runItem("N20");
    QVERIFY(FormViewTested != nullptr);
    FormViewTested->BitBtn2->click();
    const QString checked = Shell::takeOpened().value(0);
    QVERIFY2(checked.contains("testedwork/") && !checked.contains("untestedwork/"),
             qPrintable(checked));
    QCOMPARE(statusOf(checked), 200L);
    QVERIFY(f.messages().isEmpty());
}

void ResultsTest::emptyListsOfAFreshPupil() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    MainForm->runItem("N19");
    QVERIFY(!FormViewOriginal->BitBtn2->isEnabled());  // nothing to view
    // An empty list of works is no reason for a message, unlike the next two lists. Reading the
    // messages here also empties them, so the two counted below belong to N20 and N21, in that
    // order.
    QVERIFY(f.messages().isEmpty());
    MainForm->runItem("N20");
    MainForm->runItem("N21");
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].text.startsWith("Список проверенных работ пуст. Возможные причины:\n\r1. "));
    QVERIFY(shown[1].text.startsWith("Список экспертных заключений пуст. Возможные причины:"));
    QVERIFY(shown[1].text.endsWith("4. Возможны другие причины."));
    QVERIFY(!FormViewTested->BitBtn2->isEnabled());
    QVERIFY(!FormViewConclusion->BitBtn2->isEnabled());
}

void ResultsTest::conclusionHasOnePanelPerTask() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N21");
    QVERIFY(FormViewConclusion != nullptr);
    int row = -1;
    for (int r = 0; r < FormViewConclusion->DBGrid1->model()->rowCount(); ++r)
        if (FormViewConclusion->DBGrid1->datasetModel()->fieldValue(r, "nameEdu") == "Математика")
            row = r;
    QVERIFY(row >= 0);
    FormViewConclusion->DBGrid1->selectRow(row);
    FormViewConclusion->DBGrid1->setCurrentIndex(
        FormViewConclusion->DBGrid1->model()->index(row, 0));
    int panels = 0;
    QString firstComment;
    QStringList marks;
    onNextDialog([&](QDialog* d) {
        auto* dialog = qobject_cast<TFormConclusion*>(d);
        QVERIFY(dialog != nullptr);
        panels = static_cast<int>(dialog->comments.size());
        firstComment = dialog->comments.value(0)->toPlainText();
        QVERIFY(dialog->comments.value(0)->isReadOnly());
        // A long comment wraps in its memo; marks are written with the decimal comma.
        QCOMPARE(dialog->comments.value(0)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().startsWith("Оценка:")) marks.append(label->text());
        QCOMPARE(dialog->nameEdu->text(), QString("Олимпиада: Математика"));
        // Each panel at its size, shown whole across the list beside the scroll bar.
        const auto taskPanels = dialog->findChildren<QFrame*>("taskPanel");
        QCOMPARE(taskPanels.size(), dialog->comments.size());
        auto* scroll = dialog->findChild<QScrollArea*>("ScrollBox1");
        for (QFrame* panel : taskPanels) {
            QCOMPARE(panel->size(), QSize(785, 184));
            QVERIFY(panel->mapTo(scroll->viewport(), QPoint(0, 0)).x() >= 0);
            QVERIFY(panel->mapTo(scroll->viewport(), QPoint(785, 0)).x() <=
                    scroll->viewport()->width());
        }
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        dialog->BitBtn1->click();
    });
    FormViewConclusion->BitBtn2->click();
    QCOMPARE(panels, 4);
    QCOMPARE(firstComment, QString("Решение полное и обоснованное."));
    QVERIFY2(marks.contains("Оценка: 8,25 из 10"), qPrintable(marks.join(" | ")));
    QVERIFY(!DataForm->dataset("Conclusion").active());
}

void ResultsTest::ratingPaintsTheOwnRowRed() {
    const QLocale machine = QLocale();
    QLocale::setDefault(QLocale::c());  // as under LC_ALL=C, until the program sets its own
    ClientFixture f;
    addRatedPupils(f.server.database, 60);  // a reply the server sends in gzip
    f.showMainWindow();
    MainForm->resize(1400, 900);
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N23");
    QVERIFY(FormReiting != nullptr);
    DatasetGrid* grid = FormReiting->DBGrid1;
    QVERIFY(grid->isColumnHidden(0));
    int own = -1, other = -1;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        (grid->datasetModel()->fieldValue(row, "id").toInt() == 1204 ? own : other) = row;
    QVERIFY(own >= 0 && other >= 0);
    QCOMPARE(grid->model()->rowCount(), 65);
    grid->clearSelection();
    grid->scrollTo(grid->model()->index(own, 1));
    for (int column : {1, 4})
        QCOMPARE(arm::test::paintedColour(grid, own, column), QColor(0xFF, 0, 0));
    QVERIFY(arm::test::paintedColour(grid, other, 1) != QColor(0xFF, 0, 0));
    grid->selectRow(own);
    QCOMPARE(arm::test::paintedColour(grid, own, 1), QColor(0xFF, 0, 0));
    // Fractional results read with the decimal comma, whatever the process locale.
    QStringList shown;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        for (int column = 1; column < grid->model()->columnCount(); ++column) {
            const QVariant value = grid->model()->index(row, column).data();
            if (value.typeId() == QMetaType::Double &&
                value.toDouble() != std::floor(value.toDouble()))
                shown.append(qobject_cast<QStyledItemDelegate*>(grid->itemDelegate())
                                 ->displayText(value, grid->locale()));
        }
    QVERIFY(!shown.isEmpty());
    for (const QString& text : shown)
        QVERIFY2(text.contains(',') && !text.contains('.'), qPrintable(text));
    // Another olympiad is fetched on choice; refreshing reads again.
    const int before = grid->model()->rowCount();
    FormReiting->SpeedButton1->click();
    QCOMPARE(grid->model()->rowCount(), before);
    QLocale::setDefault(machine);
}

void ResultsTest::informationItemsWithoutALogin() {
    ClientFixture f;
    const QString base = f.settings.documentBase;
    const QList<QPair<const char*, QString>> items = {{"N45", base + "protection.pdf"},
                                                      {"N46", base + "young.pdf"},
                                                      {"N47", base + "old.pdf"},
                                                      {"N15", base + "help4v3/testUser.pdf"},
                                                      {"N26", base + "appealorder.pdf"},
                                                      {"N27", base + "appealform.pdf"},
                                                      {"N31", f.settings.contactsPage},
                                                      {"onLine1", base + "help4v3/index.htm"},
                                                      {"N33", base + "help4v3/help4v3.pdf"}};
    for (const auto& [item, url] : items) {
        MainForm->runItem(item);
        QCOMPARE(Shell::takeOpened(), QStringList({url}));
        if (url.startsWith(base)) QCOMPARE(statusOf(url), 200L);
    }
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(DataForm->userID, 0);
    bool about = false;
    onNextDialog([&](QDialog* d) {
        auto* box = qobject_cast<TAboutBox*>(d);
        QVERIFY(box != nullptr);
        about = box->windowTitle() == "О программе" && box->Version->text() == "Версия 3.0" &&
                box->OKButton->toolTip() == "Закрыть окно \"O программе\"";
        box->OKButton->click();
    });
    MainForm->runItem("N36");
    QVERIFY(about);
}

void ResultsTest::fileVersionAndTheUpdateCheck() {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    QCOMPARE(arm::FileVersion(program), std::string("v3.0.0 build 0"));
    QTemporaryFile plain;
    QVERIFY(plain.open());
    plain.write("no version here");
    plain.flush();
    QVERIFY(QString::fromStdString(arm::FileVersion(plain.fileName().toStdString()))
                .startsWith("GetFileVersionInfo failed: (1813) "));
    QVERIFY(QString::fromStdString(arm::FileVersion("/no/such/program"))
                .startsWith("GetFileVersionInfo failed: (2) "));

    ClientFixture f;
    // Equal: the message, no updater.
    MainForm->runItem("N51");
    QCOMPARE(f.messages().value(0).text,
             QString("У Вас установлена последняя версии программы.\n\rОбновление не требуется"));
    QVERIFY(Shell::takeOpened().isEmpty());
    // Another letter case, a trailing space, no row: the updater with the path and the handle.
    for (const char* change :
         {"UPDATE gor_updatearm SET Version='V3.0.0 build 0'",
          "UPDATE gor_updatearm SET Version='v3.0.0 build 0 '", "DELETE FROM gor_updatearm"}) {
        f.server.database.run(change);
        MainForm->runItem("N51");
        QVERIFY(f.messages().isEmpty());
        QCOMPARE(Shell::takeOpened(),
                 QStringList({f.settings.updater + " " + QCoreApplication::applicationFilePath() +
                              " " + QString::number(MainForm->winId())}));
    }
}

// Not recorded: the updater is started for real. A stand-in writes down the arguments it got.
void ResultsTest::updaterReallyStartedOrItsFailureShown() {
    QTemporaryDir dir;
    const QString standIn = dir.filePath("trelvo"), got = dir.filePath("arguments");
    {
        // The inner block closes the file, and so writes it out, before its permissions are set
        // and it is run.
        QFile script(standIn);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script puts each argument on a line of its own. Two lines in the file therefore mean
        // two separate arguments, which the single recorded string of the test above cannot show.
        script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + got + "'\n").toUtf8());
    }
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct {
        QString updater;
        bool starts;
    } cases[] = {{standIn, true}, {dir.filePath("no-such-updater"), false}};
    for (const auto& c : cases) {
        ClientFixture f([&](ClientSettings& s) { s.updater = c.updater; });
        // With no stored version the check decides for an update, so both cases get as far as
        // starting the updater.
        f.server.database.run("DELETE FROM gor_updatearm");
        // Off only around the one call, so that the program is really started, and on again before
        // anything else can open a page on the desktop.
        Shell::setRecording(false);
        MainForm->runItem("N51");
        Shell::setRecording(true);
        const auto shown = f.messages();
        if (c.starts) {
            QVERIFY(shown.isEmpty());
            const auto written = [&] {
                QFile arguments(got);
                return arguments.open(QIODevice::ReadOnly) ? QString::fromUtf8(arguments.readAll())
                                                           : QString();
            };
            // Tries again until the text matches or Qt's time limit is over. A single comparison
            // could come before the started script has finished.
            QTRY_COMPARE(written(), QCoreApplication::applicationFilePath() + "\n" +
                                        QString::number(MainForm->winId()) + "\n");
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, MessageKind::Error);
            // The message names the program that could not be started, so the pupil is not left
            // thinking that the update is under way.
            QCOMPARE(shown[0].text, "Не удалось запустить программу обновления «" + c.updater +
                                        "».\n\rОбновление не выполнено.");
        }
    }
}

ARM_WINDOW_TEST(ResultsTest)

}  // namespace results_test
#include "results_test.moc"
