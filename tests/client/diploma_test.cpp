// The diploma window through the real menu, the real server and the document server.
#include <QApplication>
#include <QImageReader>
#include <QMdiArea>
#include <QScrollBar>
#include <QtTest>

#include <cmath>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "diploma/templates.h"
#include "results/TFormdiplom.h"
#include "ui/MessageBox.h"
#include "ui/Shell.h"

namespace diploma_test {

using namespace arm::client;
using arm::test::ClientFixture;

namespace {

const QString kFetchFailure = "При считывании файла из БД возникла ошибка: ";

// ivanov's participations of the demo: 9005 Maxwell olympiad (35) this year, a winner.
constexpr int kMaxwellThisYear = 9005;
constexpr int kMathsThisYear = 9004;

TFormdiplom* openDiplomas(ClientFixture& f) {
    f.showMainWindow();
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N24");
    return Formdiplom;
}

bool scalingEnabled(TFormdiplom* w) {
    return w->BitBtn3->isEnabled() && w->BitBtn4->isEnabled() && w->BitBtn5->isEnabled() &&
           w->BitBtn6->isEnabled();
}

qint64 templateBytes(const char* name) {
    return QFileInfo(QString(ARM_DOCROOT) + "/Images/" + name).size();
}

}  // namespace

class DiplomaTest : public QObject {
    Q_OBJECT
  private slots:
    void producesScalesAndSaves();
    void workCheckAndFailedFetch();
    void templatesByEventAndStatus();
};

void DiplomaTest::producesScalesAndSaves() {
    ClientFixture f;
    TFormdiplom* w = openDiplomas(f);
    QVERIFY(w != nullptr);
    QCOMPARE(w->DBLookupComboBox1->count(), 5);
    QVERIFY(!scalingEnabled(w));
    w->DBLookupComboBox1->setKeyValue(kMaxwellThisYear);
    qint64 furthest = 0;
    connect(w->ProgressBar1, &QProgressBar::valueChanged, w,
            [&](int value) { furthest = std::max<qint64>(furthest, value); });
    w->BitBtn2->click();
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(w->titleDoc, QString("ДИПЛОМ"));
    QCOMPARE(w->who, QString("ПОБЕДИТЕЛЯ"));
    QCOMPARE(w->Image1->picture().size(), QSize(2480, 3508));
    QCOMPARE(w->Image1->size(), QSize(2480, 3508));
    QVERIFY(scalingEnabled(w));
    // The bar followed the transfer to its last byte and went back to the start.
    QCOMPARE(qint64(w->ProgressBar1->maximum()), templateBytes("maxwell.jpg"));
    QCOMPARE(furthest, templateBytes("maxwell.jpg"));
    QCOMPARE(w->ProgressBar1->value(), 0);

    // The window opens tall enough to show a page: as tall as the main window's area.
    auto* frame = w->parentWidget();
    QVERIFY(frame->height() >= MainForm->mdiArea->viewport()->height() * 9 / 10);
    // The whole document: the portrait page fits the box's height without a scroll bar; a
    // second press changes nothing; a larger window fits it anew.
    const auto room = [w] { return w->ScrollBox1->maximumViewportSize(); };
    const auto wholePage = [&] {
        return w->Image1->height() == room().height() &&
               w->Image1->width() == int(std::lrint(2480.0 * room().height() / 3508)) &&
               w->ScrollBox1->verticalScrollBar()->maximum() == 0 &&
               w->ScrollBox1->horizontalScrollBar()->maximum() == 0;
    };
    w->BitBtn4->click();
    QVERIFY(wholePage());
    const QSize whole = w->Image1->size();
    w->BitBtn4->click();
    QCOMPARE(w->Image1->size(), whole);
    frame->resize(frame->width() - 100, frame->height() - 150);
    QTRY_VERIFY(wholePage());
    QVERIFY(w->Image1->height() < whole.height());
    w->BitBtn5->click();
    QCOMPARE(w->Image1->size(), QSize(2480, 3508));
    frame->resize(frame->width() + 50, frame->height() + 50);
    QCOMPARE(w->Image1->size(), QSize(2480, 3508));  // its own size stays
    // By the width: the page's width is the box's, less the scroll bar a page taller than the box
    // needs; nothing scrolls sideways, also after a resize.
    w->BitBtn6->click();
    const QSize byWidth = w->Image1->size();
    QTRY_COMPARE(w->ScrollBox1->horizontalScrollBar()->maximum(), 0);
    QVERIFY(byWidth.width() > room().width() - 30 && byWidth.width() <= room().width());
    frame->resize(frame->width() + 80, frame->height());
    QTRY_VERIFY(w->Image1->width() > byWidth.width());
    QCOMPARE(w->ScrollBox1->horizontalScrollBar()->maximum(), 0);
    // A document made while scaled is shown at the same scale.
    const QSize scaled = w->Image1->size();
    w->BitBtn2->click();
    QCOMPARE(w->Image1->size(), scaled);

    // Saved at the template's full size whatever the view's scale, in the format the name's
    // extension names; a name without a known one gets the chosen type's (JPEG by default).
    QTemporaryDir dir;
    const QString png = "Изображение PNG (*.png)", bmp = "Точечный рисунок BMP (*.bmp)";
    const struct {
        QString typed, chosenType, written;
        QByteArray format;
    } saves[] = {
        {"diplom", {}, "diplom.jpg", "jpeg"},
        {"Диплом Иванов И.И", {}, "Диплом Иванов И.И.jpg", "jpeg"},
        {"Диплом Иванов И.И", png, "Диплом Иванов И.И.png", "png"},
        {"itog.2026", bmp, "itog.2026.bmp", "bmp"},
        {"diplom.bmp", {}, "diplom.bmp", "bmp"},
        {"diplom.PNG", bmp, "diplom.PNG", "png"},
    };
    for (const auto& c : saves) {
        Shell::setNextFileName(dir.filePath(c.typed), c.chosenType);
        w->BitBtn3->click();
        QImageReader reader(dir.filePath(c.written));
        QCOMPARE(reader.format(), c.format);
        QCOMPARE(reader.size(), QSize(2480, 3508));
        // The pupil is told where it went.
        QCOMPARE(MainForm->statusPanels[1]->text(),
                 "Диплом сохранён: " + QDir::toNativeSeparators(dir.filePath(c.written)));
    }
    QVERIFY(f.messages().isEmpty());
    Shell::setNextFileName({});  // cancelled: nothing happens
    w->BitBtn3->click();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), int(std::size(saves)));
    w->BitBtn1->click();
    QTRY_VERIFY(Formdiplom == nullptr);
}

void DiplomaTest::workCheckAndFailedFetch() {
    ClientFixture f;
    // A primary-school olympiad needs no work; its template for this status is not on the
    // document server.
    f.server.database.run(
        "INSERT INTO gor_educationallist (id, nameEdu, isActive, "
        "ElementarySchool, PrefixEncrypt) VALUES (12, 'Чтение', 1, 1, 'CHT')");
    f.server.database.run(
        "INSERT INTO gor_application (id, userID, educationlListID, periodID, "
        "levelolimpID, statusparticipantID, classStudy, schoolID) VALUES "
        "(9901, 1204, 12, 7, 1, 10, 4, 201)");
    f.server.database.run(
        "DELETE FROM gor_untestedwork WHERE user_id=1204 AND "
        "educationallistID=30 AND periodID=7");
    f.server.database.run(
        "DELETE FROM gor_untestedwork WHERE user_id=1204 AND "
        "educationallistID=30 AND periodID=6");
    TFormdiplom* w = openDiplomas(f);

    // No work on record: refused before anything else, the buttons stay as they were.
    w->DBLookupComboBox1->setKeyValue(kMathsThisYear);
    w->BitBtn2->click();
    const auto refused = f.messages();
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0].kind, MessageKind::Error);
    QCOMPARE(refused[0].text, QString("Отсутствует Ваша конкурсная работа.\n\rФормирование "
                                      "диплома (сертификата) не возможно."));
    QVERIFY(!scalingEnabled(w));

    // A template that cannot be fetched: the message, yet saving and scaling are enabled; with
    // no picture ever shown, saving writes nothing.
    w->DBLookupComboBox1->setKeyValue(9901);
    w->BitBtn2->click();
    auto failed = f.messages();
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed[0].text.startsWith(kFetchFailure) && failed[0].text.contains("404"),
             qPrintable(failed[0].text));
    // The wait cursor is gone before the failure is told, and stays gone.
    QVERIFY(!failed[0].busyCursor);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(scalingEnabled(w));
    QTemporaryDir dir;
    Shell::setNextFileName(dir.filePath("none.jpg"));
    w->BitBtn3->click();
    QVERIFY(!QFile::exists(dir.filePath("none.jpg")));
    w->BitBtn4->click();  // nothing to scale: no harm
    QVERIFY(f.messages().isEmpty());

    // A picture shown before stays shown when the next fetch fails.
    w->DBLookupComboBox1->setKeyValue(kMaxwellThisYear);
    w->BitBtn2->click();
    QCOMPARE(w->Image1->picture().size(), QSize(2480, 3508));
    w->DBLookupComboBox1->setKeyValue(9901);
    w->BitBtn2->click();
    QVERIFY(f.messages().value(0).text.startsWith(kFetchFailure));
    QCOMPARE(w->Image1->picture().size(), QSize(2480, 3508));
    QCOMPARE(w->ProgressBar1->value(), 0);
}

// The template and the words by event and status, with the documents that exist made in full.
void DiplomaTest::templatesByEventAndStatus() {
    ClientFixture f;
    f.server.database.run(
        "INSERT INTO gor_educationallist (id, nameEdu, isActive, "
        "ElementarySchool, PrefixEncrypt) VALUES (37, 'Олимпиада 37', 1, 0, "
        "'O37'), (50, 'Олимпиада 50', 1, 0, 'O50'), (12, 'Чтение', 1, 1, 'CHT')");
    f.server.database.run(
        "INSERT INTO gor_application (id, userID, educationlListID, periodID, levelolimpID, "
        "statusparticipantID, classStudy, schoolID) VALUES "
        "(9937, 1204, 37, 7, 3, 7, 10, 201), (9938, 1204, 38, 7, 3, 10, 10, 201), "
        "(9950, 1204, 50, 7, 3, 4, 10, 201), (9912, 1204, 12, 7, 2, 4, 4, 201), "
        "(9942, 1204, 42, 7, 1, 10, 4, 201)");
    TFormdiplom* w = openDiplomas(f);
    const QString base = f.settings.documentBase;
    struct Case {
        int idApp;
        int status;
        const char* path;
        const char* titleDoc;
        const char* who;
        arm::diploma::Layout layout;
    };
    using arm::diploma::Layout;
    const Case general[] = {
        {9007, 4, "Images/2024vo.jpg", "СЕРТИФИКАТ", "УЧАСТНИКА", Layout::General},
        {kMaxwellThisYear, 7, "Images/maxwell.jpg", "ДИПЛОМ", "ПОБЕДИТЕЛЯ", Layout::Max},
        {9937, 10, "Images/maxwell.jpg", "ДИПЛОМ", "ПРИЗЁРА", Layout::Max},
        {9938, 10, "Images/2024vo.jpg", "ДИПЛОМ", "ПРИЗЁРА", Layout::General},
        {9003, 4, "Images/ailer.jpg", "СЕРТИФИКАТ", "УЧАСТНИКА", Layout::Ail},
        {9950, 5, "Images/ailer.jpg", "", "", Layout::Ail},  // no document for status 5
    };
    for (const Case& c : general) {
        w->DBLookupComboBox1->setKeyValue(c.idApp);
        const int event = w->DBLookupComboBox1->chosenField("id").toInt();
        QCOMPARE(w->getNameCanvas(c.status), base + c.path);
        QCOMPARE(w->titleDoc, QString(c.titleDoc));
        QCOMPARE(w->who, QString(c.who));
        QVERIFY(arm::diploma::layoutFor(event, false) == c.layout);
    }
    w->DBLookupComboBox1->setKeyValue(9912);
    for (auto [status, path] : {std::pair{4, "Images/c12.jpg"},
                                {7, "Images/d12.jpg"},
                                {10, "Images/p12.jpg"},
                                {5, "Images/d12.jpg"}}) {
        QCOMPARE(w->getNameCanvasOlympic(status), base + path);
        QCOMPARE(w->who, QString());
    }
    // Made in full: the primary-school prize-winner's diploma, with no work on record.
    w->DBLookupComboBox1->setKeyValue(9942);
    w->BitBtn2->click();
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(w->Image1->picture().size(), QSize(1240, 1754));
    w->DBLookupComboBox1->setKeyValue(9003);  // last year's Euler olympiad, a certificate
    w->BitBtn2->click();
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(w->Image1->picture().size(), QSize(2480, 3508));
}

ARM_WINDOW_TEST(DiplomaTest)

}  // namespace diploma_test
#include "diploma_test.moc"
