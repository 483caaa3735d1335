// The test run and the personal results through the real windows, against the real server.
#include <cmath>

#include <QApplication>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "ClientFixture.h"
#include "RunActs.h"
#include "WindowTests.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "testing/HtmlView.h"
#include "testing/TFormAnswer.h"
#include "testing/TFormTestUser.h"
#include "testing/TFormTestUserView.h"
#include "ui/MessageBox.h"
#include "ui/TextLimit.h"

namespace testing_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::onNextDialog;
using namespace arm::test;

namespace {
// Petrova's run of the timed test 902 written off whole: zero for its two choice questions and an
// empty free answer.
void expectTimedRunWrittenOff(ClientFixture& f) {
    // QCOMPARE returns from the function it stands in, so a mismatch here marks the test as failed
    // but ends only this helper; the calling test goes on with its next line.
    QCOMPARE(count(f,
                   "SELECT count(*) FROM gor_resulttest WHERE userId=1205 AND estimate=0 AND "
                   "idThemeLearning=902"),
             2);
    QCOMPARE(count(f,
                   "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND "
                   "idThemeLearning=902"),
             1);
}

}  // namespace

class TestingTest : public QObject {
    Q_OBJECT
  private slots:
    void wholeRunWithAllKinds();
    void breakOffOnAQuestionWritesTheRest();
    void freeAnswerOnlyTail();
    void timedTestWithDurationZeroBreaksOffAtTheFirstTick();
    void timeOverWhileTheBreakOffQuestionIsOpen();
    void countdownOnTheBanner();
    void emptyTestAndNoTests();
    void alreadyTestedIncludingAKilledRun();
    void personalResults();
    void anAnswerAlreadyOnRecordCountsAsStored();
    void strayKeysDoNotBreakOff();
    void longSingleChoiceAnswersWrap();
    void answerMarksShowTheirKind();
    void resultsWindowClosesWithItsFrame();
    void questionHtmlReadsNothingLocal();
};

namespace {

double contrastOf(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast of a painted pixel in `area` against the picture's corner.
double strongestContrast(const QImage& picture, QRect area) {
    double contrast = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            contrast =
                std::max(contrast, contrastOf(picture.pixelColor(x, y), picture.pixelColor(1, 1)));
    return contrast;
}

// How wide the marks painted in `area` are: the columns holding a pixel of 3:1 or more.
int markedColumns(const QImage& picture, QRect area) {
    int columns = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        columns += strongestContrast(picture, QRect(x, area.top(), 1, area.height())) >= 3 ? 1 : 0;
    return columns;
}

}  // namespace

void TestingTest::wholeRunWithAllKinds() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    bool refusedEmpty = false, counted = false, counterHidden = false;
    runTest(901,
            {chooseRadio(1),
             [&](TFormAnswer* w) {
                 // OK with nothing ticked is refused; ticking and unticking leaves it unchosen.
                 counterHidden = !w->MemoLeft->isVisible();  // the free answer's own
                 w->CheckListBox1->item(0)->setCheckState(Qt::Checked);
                 w->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
                 w->BitBtn1->click();
                 refusedEmpty =
                     f.messages().value(0).text == "Вы не ответили на вопрос!" && w->isVisible();
                 tick({0, 1, 3})(w);
             },
             chooseRadio(1),
             [&](TFormAnswer* w) {
                 // The free answer says what is left of its 500 characters, and stops there.
                 counted =
                     w->MemoLeft->isVisible() && w->MemoLeft->text() == "Осталось 500 символов";
                 w->Memo1->setPlainText(QString(499, QChar(u'ж')));
                 counted = counted && w->MemoLeft->text() == "Осталось 1 символ";
                 write(QString(600, QChar(u'ж')))(w);
             }},
            seen);
    QVERIFY(refusedEmpty);
    QVERIFY(counted);
    QVERIFY(counterHidden);
    // The counter's words for any number.
    const std::pair<int, const char*> words[] = {
        {0, "символов"},   {1, "символ"},    {2, "символа"},   {4, "символа"},  {5, "символов"},
        {11, "символов"},  {14, "символов"}, {21, "символ"},   {22, "символа"}, {111, "символов"},
        {312, "символов"}, {482, "символа"}, {500, "символов"}};
    for (const auto& [n, word] : words)
        QCOMPARE(charactersLeft(n), QString("Осталось %1 %2").arg(n).arg(QString::fromUtf8(word)));
    QCOMPARE(seen.labels, QStringList({"Вопрос № 1 из 4", "Вопрос № 2 из 4", "Вопрос № 3 из 4",
                                       "Вопрос № 4 из 4"}));
    QCOMPARE(seen.captions.value(0), QString("Математика: отборочный тест"));
    QCOMPARE(seen.instructions,
             QStringList({"Выбери ОДИН правильный ответ", "Выбери ВСЕ правильные ответы",
                          "Выбери ОДИН правильный ответ",
                          "Изложи ответ в свободной форме (не более 500 символов)"}));
    QCOMPARE(seen.imagesLoaded, 1);
    QCOMPARE(f.messages().value(0).text, QString("Тестирование завершено."));
    QCOMPARE(score(f, 9011), 5.0);
    QCOMPARE(score(f, 9012), 5.0);
    QCOMPARE(score(f, 9013), 5.0);
    const auto free =
        f.server.database.run("SELECT bodyAnswer FROM gor_resulttestfreeanswer WHERE userId=1205")
            .rows;
    QCOMPARE(free.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(std::get<std::string>(free[0][0])), QString(500, QChar(u'ж')));
    QVERIFY(!DataForm->dataset("themelearning").active());
    QVERIFY(!MainForm->Panel2->isVisible());
}

void TestingTest::breakOffOnAQuestionWritesTheRest() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    runTest(901, {chooseRadio(0), breakOff()}, seen);
    // Two labels prove that breaking off at the second question opens neither the third nor the
    // fourth; their rows checked below are written without a window.
    QCOMPARE(seen.labels.size(), 2);
    QCOMPARE(score(f, 9011), 0.0);  // the wrong answer, recorded after OK
    QCOMPARE(score(f, 9012), 0.0);
    QCOMPARE(score(f, 9013), 0.0);
    // The free answer never came up, yet it gets a row with an empty body. A missing row would
    // give 0 here and fail.
    QCOMPARE(
        count(f,
              "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND bodyAnswer=''"),
        1);
    QCOMPARE(f.messages().value(0).text, QString("Тестирование завершено."));
}

void TestingTest::freeAnswerOnlyTail() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    runTest(901, {chooseRadio(1), tick({0}), chooseRadio(1), breakOff()}, seen);
    // All three choice questions were answered before the break-off, so the count must stay at 3:
    // writing off the rest may add the free answer only, with no second row for an answered
    // question.
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 3);
    // The full answer to 9012 is items 0, 1 and 3, worth 5 points. Ticking only item 0 earns one
    // third of that, 5 / 3, about 1.67.
    QCOMPARE(score(f, 9012), 5.0 / 3);
    QCOMPARE(
        count(f,
              "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND bodyAnswer=''"),
        1);
}

void TestingTest::timedTestWithDurationZeroBreaksOffAtTheFirstTick() {
    ClientFixture f;
    // The duration has to be changed before the run starts, so that the countdown begins with no
    // time left.
    f.server.database.run("UPDATE gor_themelearning SET duration=0 WHERE Id=902");
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    bool bannerShown = false;
    // The act leaves the question unanswered, so the run can end only through the timer. isHidden
    // looks at the panel's own flag, whereas isVisible would also be false whenever the main
    // window itself is not shown.
    runTest(902, {[&](TFormAnswer*) { bannerShown = !MainForm->Panel2->isHidden(); }},
            seen);  // no answer
    QVERIFY(bannerShown);
    QCOMPARE(seen.labels.size(), 1);
    expectTimedRunWrittenOff(f);
    QVERIFY(!MainForm->Panel2->isVisible());
    QVERIFY(!MainForm->Timer1->isActive());
    QCOMPARE(MainForm->statusPanels[2]->text(), QString());
    QCOMPARE(f.messages().value(0).text, QString("Тестирование завершено."));
}

// The time runs out while the break-off question is open and nobody answers it: the question
// closes by itself and the rest of the run is written off at once.
void TestingTest::timeOverWhileTheBreakOffQuestionIsOpen() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    bool closedByTheTest = false;
    QTimer safety;  // a box nobody closes would hold the test for good
    safety.setSingleShot(true);
    // This fires inside the box's own event loop. Closing the box with "No" lets the blocked
    // reject() return, so the test fails on the flag below instead of hanging.
    QObject::connect(&safety, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                closedByTheTest = true;
                box->done(QMessageBox::No);
            }
    });
    Seen seen;
    runTest(902, {[&](TFormAnswer* question) {
                // The deadline is moved to two seconds ahead, enough for the box to open first.
                // The safety timer waits 20 seconds, ten times as long, so it fires only if the
                // program has not closed the box itself.
                MainForm->msStop = QDateTime::currentDateTime().addSecs(2);
                safety.start(20000);
                // With recording on, the question would be answered without a real box on the
                // screen. It is switched off just for this call, and back on before the run
                // reaches its closing message.
                MessageBox::setRecording(false);
                question->reject();  // Escape: "Прервать тестирование?" stays unanswered
                MessageBox::setRecording(true);
            }},
            seen);
    QVERIFY(!closedByTheTest);
    QCOMPARE(seen.labels.size(), 1);
    expectTimedRunWrittenOff(f);
}

void TestingTest::countdownOnTheBanner() {
    ClientFixture f;
    MainForm->duration = 30;
    MainForm->StartTimer();
    MainForm->Timer1Timer();
    QVERIFY(MainForm->Panel2->isVisibleTo(MainForm));
    const QString text = MainForm->Panel2->text();
    QVERIFY2(text == "До окончания тестирования осталось 0:30:0" ||
                 text == "До окончания тестирования осталось 0:29:59",
             qPrintable(text));
    QCOMPARE(MainForm->statusPanels[2]->text(), MainForm->Panel2->text());
    QVERIFY(MainForm->Panel2->styleSheet().contains("#FFFFFF"));
    MainForm->msStop = QDateTime::currentDateTime().addSecs(5 * 60);
    MainForm->Timer1Timer();
    QVERIFY(MainForm->Panel2->styleSheet().contains("#FF0000"));
    // The red of the last minutes is readable: the painted glyphs against the painted banner.
    f.showMainWindow();
    const QImage banner = MainForm->Panel2->grab().toImage();
    const double contrast = strongestContrast(banner, banner.rect());
    QVERIFY2(contrast >= 4.5, qPrintable(QString("contrast %1:1").arg(contrast)));
    MainForm->msStop = QDateTime::currentDateTime().addSecs(-1);
    MainForm->Timer1Timer();
    QVERIFY(!MainForm->Timer1->isActive());
    QVERIFY(!MainForm->Panel2->isVisibleTo(MainForm));
}

void TestingTest::emptyTestAndNoTests() {
    ClientFixture f;
    f.server.database.run(
        "INSERT INTO gor_themelearning (Id, BodyTheme, educationallistID, duration, LimitTime, "
        "dateStart, dateEnd) VALUES (904, 'Аааа: пустой тест', 33, 10, 1, NOW() - INTERVAL 1 DAY, "
        "NOW() + INTERVAL 1 DAY)");
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    // Test 904 is inserted without questions, so no act is given: the run must go straight to its
    // closing message.
    runTest(904, {}, seen);
    QVERIFY(seen.labels.isEmpty());
    QCOMPARE(f.messages().value(0).text, QString("Тестирование завершено."));
    QVERIFY(!MainForm->Panel2->isVisible());
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 0);
    // No test open: only "Отмена" can close the dialog.
    f.server.database.run("UPDATE gor_themelearning SET isActive=0");
    bool disabled = false;
    // The handler is set before N16Click because the dialog has to be dealt with while that call
    // is still running; the flag is read right after it returns.
    onNextDialog([&](QDialog* d) {
        auto* choice = static_cast<TFormTestUser*>(d);
        disabled = !choice->DBLookupComboBox1->isEnabled() && !choice->BitBtn1->isEnabled() &&
                   choice->BitBtn2->isEnabled();
        choice->BitBtn2->click();
    });
    MainForm->N16Click();
    QVERIFY(disabled);
    const auto shown = f.messages();
    // A count of one relies on the earlier read having taken the closing message of the empty run
    // off the list.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("Нет доступных тестов"));
}

void TestingTest::alreadyTestedIncludingAKilledRun() {
    ClientFixture f;
    // A second test of the direction of 901 (mathematics).
    f.server.database.run(
        "INSERT INTO gor_themelearning (Id, BodyTheme, educationallistID, duration, LimitTime, "
        "dateStart, dateEnd) VALUES (905, 'Математика: второй тест', 30, 10, 0, "
        "NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 1 DAY)");
    f.login("petrova@demo.arm", "Petrova2026");
    // A run killed before the first answer: the questions were fetched, nothing written.
    Dataset& questions = DataForm->dataset("Questions");
    // Fetching the questions of 901 as the logged-in pupil is all that happens here, and it must
    // be enough to use up the direction. It comes after the login because the fetch has to count
    // for Petrova.
    questions.setParam("IdThemeLearning", 901);
    questions.open();
    questions.close();
    Seen seen;
    runTest(905, {}, seen);
    QVERIFY(seen.labels.isEmpty());
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(
        shown[0].text,
        QString("Вы уже проходили тестирование в текущем учебном году по выбранному направлению."));
    // Neither the bare fetch nor the refused run may leave a result row behind.
    QCOMPARE(count(f, "SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 0);
}

void TestingTest::personalResults() {
    QLocale::setDefault(QLocale::c());  // a machine in the C locale still reads "5,000"
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->N17Click();
    QVERIFY(FormTestUserView != nullptr);
    QCOMPARE(FormTestUserView->DBLookupComboBox1->currentText(),
             QString("Информатика: осенний тест"));
    const QString html = FormTestUserView->html();
    QVERIFY(html.contains("<td align=\"center\">5,000</td>"));
    QVERIFY(html.contains("<td align=\"center\">2,500</td>"));
    QVERIFY(html.contains("<td align=\"center\">4</td>"));
    // The total is the sum of the three cells above, 5 + 2.5 + 4 = 11.5, and the maximum is three
    // questions at 5 points each.
    QVERIFY(html.contains("Сумма баллов 11,500<BR>из 15 возможных"));
    // An unscored free answer waits; the refresh button rebuilds from the server.
    f.server.database.run("UPDATE gor_resulttestfreeanswer SET estimate=NULL WHERE userId=1204");
    FormTestUserView->SpeedButton1->click();
    QVERIFY(FormTestUserView->html().contains("Ожидает экспертизы"));
    // The free answer's 4 points drop out, 11.5 - 4 = 7.5, while the possible 15 stays: a waiting
    // answer still counts towards the maximum.
    QVERIFY(FormTestUserView->html().contains("Сумма баллов 7,500<BR>из 15 возможных"));
    // Open-or-raise: the second choice raises the same window.
    MainForm->N17Click();
    QCOMPARE(MainForm->children().size(), 1);
    MainForm->N44Click();
    // Events are run before the pointer is checked, so that a close which finishes through the
    // event queue has taken effect.
    QApplication::processEvents();
    QVERIFY(FormTestUserView == nullptr);
    // A pupil without finished tests: heading and total only.
    f.login("petrova@demo.arm", "Petrova2026");
    MainForm->N17Click();
    QCOMPARE(FormTestUserView->DBLookupComboBox1->count(), 0);
    QVERIFY(FormTestUserView->html().contains("Сумма баллов 0,000<BR>из 0 возможных"));
    QVERIFY(!FormTestUserView->html().contains("<td>"));
}

// An answer the server already has (its reply was lost, the pupil's earlier try) counts as
// stored: the run goes on to its end.
void TestingTest::anAnswerAlreadyOnRecordCountsAsStored() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    runTest(902,
            {[&](TFormAnswer* w) {
                 f.server.database.run(
                     "INSERT INTO gor_resulttest (educationlListID, idThemeLearning, idQuestion, "
                     "userId, periodID, estimate) VALUES (31, 902, 9021, 1205, "
                     "(SELECT id FROM gor_periods WHERE active=1), 0)");
                 chooseRadio(1)(w);
             },
             tick({0, 2}), write("Рассеяние")},
            seen, true);
    QCOMPARE(seen.labels.size(), 3);
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("Тестирование завершено."));
    QCOMPARE(score(f, 9021), 0.0);  // the row on record stays as it was
    QCOMPARE(score(f, 9022), 5.0);
    QCOMPARE(count(f,
                   "SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND "
                   "bodyAnswer='Рассеяние'"),
             1);
    QVERIFY(!MainForm->Timer1->isActive());
    QVERIFY(MainForm->FormTestUser == nullptr);
    QVERIFY(!DataForm->dataset("Questions").active());
}

void TestingTest::strayKeysDoNotBreakOff() {
    ClientFixture f;
    f.login("petrova@demo.arm", "Petrova2026");
    Seen seen;
    int asked = 0;
    bool stillOpen = false;
    runTest(901,
            {[&](TFormAnswer* w) {
                 // Esc and the close box ask; "Нет" (the default) keeps the question.
                 QTest::keyClick(w, Qt::Key_Escape);
                 w->close();
                 // Only the button press gets an explicit answer; Esc and the close box before it
                 // rely on the default. All three must ask, hence the 3 expected below.
                 MessageBox::setNextAnswer(QMessageBox::No);
                 w->BitBtn2->click();
                 // takeShown also empties the list, so the three questions do not stand before the
                 // closing message checked at index 0 at the end.
                 for (const auto& m : MessageBox::takeShown())
                     if (m.text == kBreakOffQuestion) ++asked;
                 stillOpen = w->isVisible();
                 chooseRadio(1)(w);
             },
             breakOff()},
            seen);
    QCOMPARE(asked, 3);
    QVERIFY(stillOpen);
    QCOMPARE(score(f, 9011), 5.0);  // answered after all
    QCOMPARE(score(f, 9012), 0.0);  // broken off here
    QCOMPARE(f.messages().value(0).text, QString("Тестирование завершено."));
}

void TestingTest::longSingleChoiceAnswersWrap() {
    ClientFixture f;
    TFormAnswer window;
    const QString longAnswer = QString("очень длинный ответ ").repeated(25);  // 500 characters
    window.showChoices(false, {longAnswer, "Короткий ответ"}, {1, 2});
    window.show();
    QVERIFY2(window.width() <= 1000, qPrintable(QString::number(window.width())));
    QVERIFY(window.minimumSizeHint().width() <= 1000);
    // A click on the text chooses the answer.
    QLabel* text = nullptr;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->property("answer") == 1) text = label;
    QVERIFY(text != nullptr);
    QCOMPARE(text->text(), QString("Короткий ответ"));
    QTest::mouseClick(text, Qt::LeftButton);
    QVERIFY(window.radioButtons->button(1)->isChecked());
    QCOMPARE(window.focusWidget(), window.radioButtons->button(1));  // the focus goes with it
    QCOMPARE(window.chosenIds(), QString("2"));
}

// The answer marks are seen and hit easily, and the focus keeps a round mark round.
void TestingTest::answerMarksShowTheirKind() {
    ClientFixture f;
    TFormAnswer one;
    one.showChoices(false, {"90°", "180°"}, {1, 2});
    one.show();
    one.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&one));
    QAbstractButton* focused = one.radioButtons->button(0);
    QTRY_VERIFY(focused->hasFocus());
    const QImage ring = focused->grab().toImage();
    const QColor highlight = one.palette().color(QPalette::Active, QPalette::Highlight);
    const auto near = [&](QPoint at) { return contrastOf(ring.pixelColor(at), highlight) < 1.3; };
    const int h = ring.height(), w = ring.width();
    QVERIFY2(near({1, h / 2}) && near({w - 2, h / 2}) && near({w / 2, 1}), "no focus ring");
    QVERIFY2(!near({1, 1}) && !near({w - 2, h - 2}), "the focus frame is square");
    const QImage plain = one.radioButtons->button(1)->grab().toImage();
    QVERIFY(strongestContrast(plain, plain.rect()) >= 3);
    QVERIFY(markedColumns(plain, plain.rect()) >= 20);

    TFormAnswer several;
    several.showChoices(true, {"2", "3"}, {1, 2});
    several.show();
    const QRect row = several.CheckListBox1->visualItemRect(several.CheckListBox1->item(1));
    const QImage list = several.CheckListBox1->viewport()->grab().toImage();
    const QRect box(row.left(), row.top(), row.height(), row.height());
    QVERIFY(strongestContrast(list, box) >= 3);
    QVERIFY2(markedColumns(list, box) >= 20, qPrintable(QString::number(markedColumns(list, box))));
}

void TestingTest::resultsWindowClosesWithItsFrame() {
    ClientFixture f;
    f.showMainWindow();
    // The main window is shown and made large enough to leave room for the 635 by 384 results
    // window, whose size is checked next.
    MainForm->resize(1200, 800);
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->N17Click();
    QCOMPARE(FormTestUserView->size(), QSize(635, 384));
    // The button belongs to the form inside the frame, so closing the form must take its MDI frame
    // along; an empty frame would remain in subWindowList.
    FormTestUserView->BitBtn1->click();
    QApplication::processEvents();
    QVERIFY(MainForm->mdiArea->subWindowList().isEmpty());
    QVERIFY(FormTestUserView == nullptr);
    MainForm->N17Click();
    // Opening again after the close must give one new window, which shows that the cleared pointer
    // lets the menu build the form afresh.
    QCOMPARE(MainForm->mdiArea->subWindowList().size(), 1);
    // The frame's own close box still closes it.
    MainForm->mdiArea->subWindowList().first()->close();
    QApplication::processEvents();
    QVERIFY(MainForm->mdiArea->subWindowList().isEmpty());
}

ARM_WINDOW_TEST(TestingTest)

// A question names local files in every way the text browser knows: none of them is read, and
// the picture from the document server still shows.
void TestingTest::questionHtmlReadsNothingLocal() {
    ClientFixture f;
    const QString local = f.workDir.path() + "/local.png";
    QImage(8, 8, QImage::Format_RGB32).save(local);
    const QString server = DataForm->settings().documentBaseUrl() + "images/questions/figure1.png";
    HtmlView view;
    view.write(QString("<p style=\"background-image: url(%1)\"><img src='%1'><img src=%1>"
                       "<img src=\"file://%1\"><table><tr><td background=\"%1\">x</td></tr>"
                       "</table><img src=\"%2\"></p>")
                   .arg(local, server));
    const auto loaded = [&](const QString& name) {
        const QVariant found = view.document()->resource(QTextDocument::ImageResource, QUrl(name));
        return !found.value<QImage>().isNull() || !found.toByteArray().isEmpty();
    };
    for (const QString& name : {local, "file://" + local})
        QVERIFY2(!loaded(name), qPrintable(name));
    QVERIFY(loaded(server));
}

}  // namespace testing_test
#include "testing_test.moc"
