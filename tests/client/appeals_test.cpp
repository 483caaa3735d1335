// The appeal windows through the real menu, the data service and the document server.
#include <QApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <QtTest>

#include <filesystem>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "app/TMainForm.h"
#include "appeals/TFormAppeal.h"
#include "appeals/TFormAppealAnswer.h"
#include "appeals/TFormAppealEl.h"
#include "data/TDataForm.h"
#include "ui/MessageBox.h"
#include "ui/Shell.h"
#include "ui/WholeText.h"

namespace appeals_test {

using namespace arm::client;
using arm::test::ClientFixture;

namespace {

const QString kNoRegionalStage = "Вы не принимали участие в региональном этапе этой олимпиады";
const QString kAlreadyLodged = "Вы уже подавали апелляцию по этой олимпиаде";
const QString kNoAppeal = "Вы не подавали заявление на апелляцию по этому мероприятию";
const QString kSent = "Файл апелляции отправлен на сервер.";
// ivanov's olympiads: 30 appealed electronically (answered), 31 municipal stage only, 34 and 35
// regional stage without an appeal.
constexpr int kAnswered = 30, kMunicipal = 31, kChemistry = 34, kMaxwell = 35;

void login(ClientFixture& f) {
    f.showMainWindow();
    f.login("ivanov@demo.arm", "Ivanov2026");
}

QString texts(const QList<ShownMessage>& shown) {
    QStringList out;
    for (const auto& m : shown) out << m.text;
    return out.join(" | ");
}

// Typed key by key, as the pupil types (any letters, not only Latin ones).
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// A file of the given size in the fixture's folder.
QString fileOf(ClientFixture& f, const QString& name, qint64 size) {
    const QString path = f.workDir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("PK");  // sparse after its first bytes
    file.resize(size);
    return path;
}

std::string appealFile(ClientFixture& f, int olympiad) {
    return f.scalar(
        "SELECT IFNULL((SELECT fileName FROM gor_appeal WHERE usersID=1204 AND "
        "educationID=" +
        std::to_string(olympiad) + "), 'none')");
}

}  // namespace

class AppealsTest : public QObject {
    Q_OBJECT
  private slots:
    void admissionRulesOfTheThreeWindows();
    void oneAppealWindowAtATime();
    void uploadOfTheLimitAndOneByteMore();
    void refusedUploadRecordsNothingAndARetryWorks();
    void claimsSavedReloadedReplacedAndCut();
    void resultsOnePanelPerContestedTask();
};

// Each window refuses with the rule's message; the file appeal sends nothing then.
void AppealsTest::admissionRulesOfTheThreeWindows() {
    ClientFixture f;
    login(f);
    struct Case {
        const char* item;
        int olympiad;
        QString message;
    };
    const Case cases[] = {
        {"N28", kMunicipal, kNoRegionalStage}, {"N28", kAnswered, kAlreadyLodged},
        {"N29", kAnswered, kAlreadyLodged},    {"N30", kMunicipal, kNoRegionalStage},
        {"N30", kMaxwell, kNoAppeal},
    };
    for (const Case& c : cases) {
        MainForm->runItem(c.item);
        f.messages();  // the results window's answer for the first olympiad
        AppealWindow* w = FormAppeal     ? static_cast<AppealWindow*>(FormAppeal)
                          : FormAppealEl ? static_cast<AppealWindow*>(FormAppealEl)
                                         : static_cast<AppealWindow*>(FormAppealAnswer);
        QVERIFY(w != nullptr);
        w->DBLookupComboBox1->setKeyValue(c.olympiad);
        if (FormAppeal) {
            Shell::setNextFileName(fileOf(f, "Апелляция.docx", 100));
            FormAppeal->BitBtn2->click();
            FormAppeal->BitBtn3->click();
        } else {
            emit w->DBLookupComboBox1->activated(w->DBLookupComboBox1->currentIndex());
        }
        const auto shown = f.messages();
        QVERIFY2(
            shown.size() == 1 && shown[0].text == c.message &&
                shown[0].kind == MessageKind::Information,
            qPrintable(QString(c.item) + " " + QString::number(c.olympiad) + ": " + texts(shown)));
        if (FormAppealEl) QVERIFY(!FormAppealEl->BitBtn2->isEnabled());
        if (FormAppealAnswer) QVERIFY(FormAppealAnswer->claimFrames.isEmpty());
        MainForm->mdiArea->closeAllSubWindows();
        QTRY_VERIFY(!FormAppeal && !FormAppealEl && !FormAppealAnswer);
    }
    QCOMPARE(appealFile(f, kMunicipal), std::string("none"));
    QCOMPARE(f.scalar("SELECT count(*) FROM gor_appeal"), std::string("1"));
}

void AppealsTest::oneAppealWindowAtATime() {
    ClientFixture f;
    login(f);
    const QString oneForm =
        "Подача апелляции возможна только в одной форме.\n\rЗакройте форму подачи апелляции";
    for (auto [first, second] : {std::pair{"N28", "N29"}, {"N29", "N28"}, {"N28", "N28"}}) {
        MainForm->runItem(first);
        f.messages();  // the electronic window's word on the first olympiad, already appealed
        MainForm->runItem(second);
        QCOMPARE(texts(f.messages()), oneForm);
        QCOMPARE(MainForm->mdiArea->subWindowList().size(), 1);
        MainForm->mdiArea->closeAllSubWindows();
        QTRY_VERIFY(!FormAppeal && !FormAppealEl);
    }
    // The results window is apart from the rule, and each window keeps its own olympiad list.
    MainForm->runItem("N29");
    MainForm->runItem("N30");
    f.messages();
    QCOMPARE(MainForm->mdiArea->subWindowList().size(), 2);
    FormAppealAnswer->BitBtn1->click();
    QTRY_VERIFY(FormAppealAnswer == nullptr);
    QCOMPARE(FormAppealEl->DBLookupComboBox1->count(), 4);
    QCOMPARE(FormAppealEl->DBLookupComboBox1->currentText(), QString("Математика"));
}

// Exactly 50 MiB goes up, streamed, with the bar following it; one byte more is refused before
// anything is sent. The appeal is on record once the file is stored.
void AppealsTest::uploadOfTheLimitAndOneByteMore() {
    ClientFixture f;
    login(f);
    MainForm->runItem("N28");
    TFormAppeal* w = FormAppeal;
    QVERIFY(!w->BitBtn3->isEnabled());
    QCOMPARE(w->Label3->text(), QString("Файл апелляции не выбран"));
    w->DBLookupComboBox1->setKeyValue(kMaxwell);
    const QString tooLarge = fileOf(f, "Большая.docx", 52428801);
    Shell::setNextFileName(tooLarge);
    w->BitBtn2->click();
    QCOMPARE(w->Label3->text(), "Выбран файл: " + tooLarge);
    w->BitBtn3->click();
    const auto refused = f.messages();
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0].kind, MessageKind::Error);
    QCOMPARE(refused[0].text, "Размер файла \n\r" + tooLarge +
                                  "\n\r превышает 50 мегабайт и не может быть загружен на сервер.");
    QCOMPARE(appealFile(f, kMaxwell), std::string("none"));

    Shell::setNextFileName(fileOf(f, "Апелляция.DOCX", 52428800));
    w->BitBtn2->click();
    qint64 furthest = 0;
    connect(w->ProgressBar1, &QProgressBar::valueChanged, w,
            [&](int value) { furthest = std::max<qint64>(furthest, value); });
    w->BitBtn3->click();
    QCOMPARE(texts(f.messages()), kSent);
    // The bar followed the whole body (the file and the form around it), then the short reply.
    QVERIFY2(furthest > 52428800 && furthest < 52428800 + 1000,
             qPrintable(QString::number(furthest)));
    QCOMPARE(w->ProgressBar1->value(), 0);
    QCOMPARE(appealFile(f, kMaxwell), std::string("1204_7_35.DOCX"));
    const auto stored =
        std::filesystem::path(f.server.services().settings.appealsDir) / "1204_7_35.DOCX";
    QCOMPARE(std::filesystem::file_size(stored), std::uintmax_t{52428800});
    // Once lodged, a second press is refused before anything is sent.
    w->BitBtn3->click();
    QCOMPARE(texts(f.messages()), kAlreadyLodged);
    QCOMPARE(TFormAppeal::storedName(1204, 7, 35, "/tmp/без расширения"), QString("1204_7_35"));
}

// The server refuses the upload (its limit set below the file): no appeal on record, so the
// pupil can try again, and the next upload records it.
void AppealsTest::refusedUploadRecordsNothingAndARetryWorks() {
    ClientFixture f({}, [](arm::server::Settings& s) { s.maxUploadBytes = 4096; });
    login(f);
    MainForm->runItem("N28");
    TFormAppeal* w = FormAppeal;
    w->DBLookupComboBox1->setKeyValue(kChemistry);
    Shell::setNextFileName(fileOf(f, "Апелляция.docx", 10000));
    w->BitBtn2->click();
    w->BitBtn3->click();
    const auto failed = f.messages();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0].kind, MessageKind::Error);
    QCOMPARE(failed[0].text, QString("Файл апелляции превышает 50 мегабайт"));
    QCOMPARE(appealFile(f, kChemistry), std::string("none"));
    QCOMPARE(w->ProgressBar1->value(), 0);
    Shell::setNextFileName(fileOf(f, "Апелляция.docx", 3000));
    w->BitBtn2->click();
    w->BitBtn3->click();
    QCOMPARE(texts(f.messages()), kSent);
    QCOMPARE(appealFile(f, kChemistry), std::string("1204_7_34.docx"));
}

void AppealsTest::claimsSavedReloadedReplacedAndCut() {
    ClientFixture f;
    login(f);
    MainForm->runItem("N29");
    TFormAppealEl* w = FormAppealEl;
    // The first olympiad (mathematics) was appealed before: it is not reopened.
    QCOMPARE(texts(f.messages()), kAlreadyLodged);
    QVERIFY(!w->Memo1->isEnabled() && !w->BitBtn2->isEnabled());
    const auto choose = [&](int olympiad) {
        w->DBLookupComboBox1->setKeyValue(olympiad);
        emit w->DBLookupComboBox1->activated(w->DBLookupComboBox1->currentIndex());
    };
    const auto chooseTask = [&](int task) {
        w->DBLookupComboBox2->setKeyValue(task);
        emit w->DBLookupComboBox2->activated(w->DBLookupComboBox2->currentIndex());
    };
    const auto captionColour = [&] { return w->BitBtn2->palette().color(QPalette::ButtonText); };
    // An olympiad without an evaluation system: the notice in the disabled claim field.
    choose(kMunicipal);
    QVERIFY(f.messages().isEmpty());
    QVERIFY(w->Memo1->toPlainText().startsWith("Система оценивания не создана администратором."));
    QVERIFY(!w->Memo1->isEnabled() && !w->BitBtn2->isEnabled() &&
            !w->DBLookupComboBox2->isEnabled());

    choose(kMaxwell);
    QCOMPARE(w->DBLookupComboBox2->count(), 3);
    QVERIFY(w->Memo1->isEnabled() && w->Memo1->toPlainText().isEmpty());
    QCOMPARE(captionColour(), QColor(Qt::black));
    w->Memo1->setFocus();
    const auto* left = w->findChild<QLabel*>("Memo1Left");
    QVERIFY(left != nullptr && left->isVisible());
    QCOMPARE(left->text(), QString("Осталось 500 символов"));
    type(w->Memo1, "Прошу пересмотреть");
    QCOMPARE(left->text(), QString("Осталось 482 символа"));
    QCOMPARE(captionColour(), QColor(Qt::red));
    w->BitBtn2->click();
    QCOMPARE(captionColour(), QColor(Qt::black));
    QVERIFY2(MainForm->statusPanels[1]->text().startsWith("Претензия по заданию «") &&
                 MainForm->statusPanels[1]->text().endsWith("» сохранена"),
             qPrintable(MainForm->statusPanels[1]->text()));
    QCOMPARE(appealFile(f, kMaxwell), std::string(""));  // the electronic appeal is on record
    // Another task, pasted text longer than the limit: cut at 500.
    chooseTask(712);
    QVERIFY(w->Memo1->toPlainText().isEmpty());
    w->Memo1->insertPlainText(QString(600, QChar(0x0436)));
    QCOMPARE(w->Memo1->toPlainText().size(), 500);
    QCOMPARE(left->text(), QString("Осталось 0 символов"));
    type(w->Memo1, "ещё");
    QCOMPARE(w->Memo1->toPlainText().size(), 500);
    w->BitBtn2->click();
    // Back to the first task: its claim comes back, is replaced, and one row stays.
    chooseTask(711);
    QCOMPARE(w->Memo1->toPlainText(), QString("Прошу пересмотреть"));
    QCOMPARE(captionColour(), QColor(Qt::black));
    w->Memo1->setPlainText("Прошу пересмотреть задание 1");
    w->BitBtn2->click();
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.scalar("SELECT group_concat(concat(evalutionsystemID, ':', char_length(claim)) "
                      "ORDER BY evalutionsystemID) FROM gor_appealclaim WHERE educationID=35"),
             std::string("711:28,712:500"));
    // Still editable in this window after choosing the olympiad again; a new window refuses.
    choose(kMaxwell);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(w->Memo1->toPlainText(), QString("Прошу пересмотреть задание 1"));
    w->BitBtn1->click();
    QTRY_VERIFY(FormAppealEl == nullptr);
    MainForm->runItem("N29");
    f.messages();
    FormAppealEl->DBLookupComboBox1->setKeyValue(kMaxwell);
    emit FormAppealEl->DBLookupComboBox1->activated(
        FormAppealEl->DBLookupComboBox1->currentIndex());
    QCOMPARE(texts(f.messages()), kAlreadyLodged);
    // And the file appeal is refused for it too.
    FormAppealEl->BitBtn1->click();
    QTRY_VERIFY(FormAppealEl == nullptr);
    MainForm->runItem("N28");
    FormAppeal->DBLookupComboBox1->setKeyValue(kMaxwell);
    Shell::setNextFileName(fileOf(f, "a.docx", 10));
    FormAppeal->BitBtn2->click();
    FormAppeal->BitBtn3->click();
    QCOMPARE(texts(f.messages()), kAlreadyLodged);
}

void AppealsTest::resultsOnePanelPerContestedTask() {
    ClientFixture f;
    login(f);
    MainForm->runItem("N30");  // mathematics first: its answered appeal
    TFormAppealAnswer* w = FormAppealAnswer;
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(w->claimFrames.size(), 2);
    const auto box = [](QGroupBox* frame) { return frame->findChild<WholeText*>(); };
    QVERIFY(box(w->claimFrames[0])->toPlainText().startsWith("Прошу пересмотреть оценку"));
    QCOMPARE(box(w->conclusionFrames[0])->toPlainText(),
             QString("Апелляция удовлетворена частично: балл за задачу 2 повышен до 9."));
    QVERIFY(box(w->conclusionFrames[1])->toPlainText().startsWith("Апелляция отклонена"));
    QVERIFY(box(w->conclusionFrames[1])->isReadOnly());
    QCOMPARE(box(w->claimFrames[0])->lineWrapMode(), QTextEdit::WidgetWidth);  // wraps
    QCOMPARE(box(w->conclusionFrames[0])->lineWrapMode(), QTextEdit::WidgetWidth);
    const int outer = w->parentWidget()->width();
    QCOMPARE(w->claimFrames[0]->width(), outer / 2);
    w->parentWidget()->resize(901, 600);
    QCOMPARE(w->claimFrames[1]->width(), 450);
    // In a narrow window the texts wrap to more lines and their panels grow: nothing scrolls
    // inside a text.
    w->parentWidget()->resize(420, 600);
    for (QGroupBox* frame : w->claimFrames + w->conclusionFrames) {
        WholeText* text = box(frame);
        QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
        QCOMPARE(text->verticalScrollBar()->maximum(), 0);
        QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
    }
    QVERIFY(box(w->claimFrames[0])->height() > 3 * box(w->claimFrames[0])->fontMetrics().height());
    // An appeal without rows yet: an empty list and no message; no appeal: the message.
    f.server.database.run(
        "INSERT INTO gor_appeal (usersID, periodID, educationID) VALUES "
        "(1204, 7, 34)");
    w->DBLookupComboBox1->setKeyValue(kChemistry);
    emit w->DBLookupComboBox1->activated(w->DBLookupComboBox1->currentIndex());
    QVERIFY(f.messages().isEmpty());
    QVERIFY(w->claimFrames.isEmpty());
    w->DBLookupComboBox1->setKeyValue(kMaxwell);
    emit w->DBLookupComboBox1->activated(w->DBLookupComboBox1->currentIndex());
    QCOMPARE(texts(f.messages()), kNoAppeal);
}

ARM_WINDOW_TEST(AppealsTest)

}  // namespace appeals_test
#include "appeals_test.moc"
