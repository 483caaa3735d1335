// The olympiad windows through their menu items, against the real server and database.
#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QtTest>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "olympiads/TFormApplicationOlymp.h"
#include "olympiads/TFormHistoty.h"
#include "olympiads/TFormMentor.h"
#include "olympiads/TFormMentorEdit.h"
#include "olympiads/TFormSetClassPart.h"
#include "ui/MessageBox.h"

namespace olympiads_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::onNextDialog;

namespace {

// Finds a list item by the olympiad number taken from its text, so tests do not depend on row
// order. Gives nullptr for an olympiad not offered; the window must be open.
QListWidgetItem* itemOf(int olympiad) {
    for (int i = 0; i < FormApplicationOlymp->CheckListBox1->count(); ++i) {
        auto* item = FormApplicationOlymp->CheckListBox1->item(i);
        if (TFormApplicationOlymp::olympiadId(item->text()) == QString::number(olympiad))
            return item;
    }
    return nullptr;
}

// The saved applications of the pupil and period used throughout, as one ordered string such as
// "30,31,34,35", so a single comparison catches both missing and surplus rows.
const char* const kApplications =
    "SELECT group_concat(educationListID ORDER BY educationListID) FROM gor_userseducation WHERE "
    "usersID=1204 AND periodsID=7";

}  // namespace

// Each test builds its own fixture, logs in and opens its window by menu item. Reading
// f.messages() must also empty the list, because later checks expect only what was shown since the
// last reading.
class OlympiadsTest : public QObject {
    Q_OBJECT
  private slots:
    void applicationsKeepTheMentorsOfWhatStaysTicked();
    void refusedSavesWriteNothing();
    void enterSavesAndUnsavedTicksAreAskedAbout();
    void mentorEditedByDoubleClick();
    void schoolPickerChangesThePlaceOnlyByAChosenRow();
    void classOfParticipationNeverBelowTheClassOfStudy();
    void historyPaintsVictoriesWhiteOnRed();
};

void OlympiadsTest::applicationsKeepTheMentorsOfWhatStaysTicked() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N11");
    QVERIFY(FormApplicationOlymp != nullptr);
    QStringList offered, ticked;
    for (int i = 0; i < FormApplicationOlymp->CheckListBox1->count(); ++i) {
        auto* item = FormApplicationOlymp->CheckListBox1->item(i);
        offered.append(TFormApplicationOlymp::olympiadId(item->text()));
        if (item->checkState() == Qt::Checked) ticked.append(offered.last());
    }
    offered.sort();
    ticked.sort();
    QCOMPARE(offered, QStringList({"30", "31", "32", "33", "34", "35", "49"}));
    QCOMPARE(ticked, QStringList({"30", "31", "34", "35"}));
    QVERIFY(itemOf(35)->text().startsWith("35. Олимпиада по физике имени Дж. К. Максвелла"));
    QVERIFY(!FormApplicationOlymp->BitBtn1->isEnabled());
    // One more tick, one untick; the mentor of mathematics (typed before) must stay.
    itemOf(33)->setCheckState(Qt::Checked);
    itemOf(31)->setCheckState(Qt::Unchecked);
    itemOf(34)->setCheckState(Qt::Unchecked);
    QVERIFY(FormApplicationOlymp->BitBtn1->isEnabled());
    FormApplicationOlymp->BitBtn1->click();
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QString("Данные сохранены."));
    QCOMPARE(shown[1].text,
             QString("Незабудьте внести информацию о наставниках и уточнить класс участия."));
    QVERIFY(!FormApplicationOlymp->BitBtn1->isEnabled());
    QCOMPARE(f.scalar(kApplications), std::string("30,33,35"));
    QCOMPARE(f.scalar("SELECT group_concat(concat(educationListID, ':', surname) ORDER BY "
                      "educationListID) FROM gor_usersmentor WHERE UsersID=1204 AND periodsID=7"),
             std::string("30:Лебедева,33:,35:Орлов"));
    // Its own close removes its frame.
    FormApplicationOlymp->BitBtn2->click();
    QApplication::processEvents();
    QVERIFY(MainForm->mdiArea->subWindowList().isEmpty());
}

// Two refusals, an empty choice and a closed period, must both leave the stored applications as
// they were.
void OlympiadsTest::refusedSavesWriteNothing() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N11");
    for (int olympiad : {30, 31, 34, 35}) itemOf(olympiad)->setCheckState(Qt::Unchecked);
    FormApplicationOlymp->BitBtn1->click();
    QCOMPARE(f.messages().value(0).text, QString("Нет выбранных мероприятий для сохранения."));
    // The button is disabled after the refusal too, so the next attempt needs a fresh tick to
    // enable it.
    QVERIFY(!FormApplicationOlymp->BitBtn1->isEnabled());
    // The period is ended only after the window was opened, so the refusal cannot come from dates
    // that were already past at opening.
    f.server.database.run("UPDATE gor_periods SET dateEnd = NOW() - INTERVAL 1 DAY WHERE active=1");
    // Changing a tick enables the button again; click() on a disabled button would do nothing and
    // no message would appear.
    itemOf(32)->setCheckState(Qt::Checked);
    FormApplicationOlymp->BitBtn1->click();
    QCOMPARE(f.messages().value(0).text,
             QString("Простите, но прием заявлений в текущем учебном году завершен."));
    // Neither the removal of all four nor the addition of 32 reached the table.
    QCOMPARE(f.scalar(kApplications), std::string("30,31,34,35"));
}

void OlympiadsTest::enterSavesAndUnsavedTicksAreAskedAbout() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N11");
    QListWidget* list = FormApplicationOlymp->CheckListBox1;
    // Enter with "Сохранить" disabled does nothing; enabled, it saves.
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(f.messages().isEmpty());
    itemOf(33)->setCheckState(Qt::Checked);
    // Key_Enter is the numeric keypad's key, while Key_Return above is the main one; the window
    // has to accept both.
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(f.messages().value(0).text, QString("Данные сохранены."));
    QCOMPARE(f.scalar(kApplications), std::string("30,31,33,34,35"));
    // Enter on another focused button presses that one: "Освежить" rereads, nothing is saved.
    itemOf(32)->setCheckState(Qt::Checked);
    QTest::keyClick(FormApplicationOlymp->BitBtn3, Qt::Key_Return);
    // The item is looked up again instead of being kept in a variable, since rereading may rebuild
    // the list and leave an old pointer dangling.
    QCOMPARE(itemOf(32)->checkState(), Qt::Unchecked);
    QVERIFY(f.messages().isEmpty());

    const QString question = "Отмеченные олимпиады не сохранены. Закрыть окно без сохранения?";
    const auto frames = [] { return MainForm->mdiArea->subWindowList().size(); };
    // Closing by its own button and by the frame's close box: "Нет" keeps it open.
    itemOf(30)->setCheckState(Qt::Unchecked);
    for (const auto& close : std::initializer_list<std::function<void()>>{
             [] { FormApplicationOlymp->BitBtn2->click(); },
             [] { MainForm->mdiArea->subWindowList().value(0)->close(); }}) {
        // The answer is prepared before closing, because the question is asked while the close is
        // still in progress. It is set again for each of the two ways.
        MessageBox::setNextAnswer(QMessageBox::No);
        close();
        // Gives a delayed close the chance to happen; without it, the frame count could still be 1
        // although the window was about to go.
        QApplication::processEvents();
        const auto shown = f.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, MessageKind::Confirmation);
        QCOMPARE(shown[0].text, question);
        QCOMPARE(frames(), 1);
        QVERIFY(FormApplicationOlymp != nullptr);
    }
    MessageBox::setNextAnswer(QMessageBox::Yes);
    FormApplicationOlymp->BitBtn2->click();
    QApplication::processEvents();
    QCOMPARE(f.messages().value(0).text, question);
    QCOMPARE(frames(), 0);
    // Closing with "Да" discards the untick: 30 is still stored, along with 33 from the earlier
    // save.
    QCOMPARE(f.scalar(kApplications), std::string("30,31,33,34,35"));
    // Ticks as read close without a question; so do unsaved ones when another pupil logs in.
    MainForm->runItem("N11");
    FormApplicationOlymp->BitBtn2->click();
    QApplication::processEvents();
    QCOMPARE(frames(), 0);
    MainForm->runItem("N11");
    itemOf(32)->setCheckState(Qt::Checked);
    // A change of pupil closes the window with its unsaved tick on 32, and the empty message list
    // proves that no question was asked.
    f.login("petrova@demo.arm", "Petrova2026");
    QApplication::processEvents();
    QCOMPARE(frames(), 0);
    QVERIFY(f.messages().isEmpty());
}

void OlympiadsTest::mentorEditedByDoubleClick() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N12");
    QVERIFY(FormMentor != nullptr);
    QCOMPARE(FormMentor->DBGrid1->model()->rowCount(), 3);
    QVERIFY(!FormMentor->BitBtn1->isEnabled());
    const QModelIndex physics = FormMentor->DBGrid1->model()->index(2, 1);
    QCOMPARE(physics.data().toString(), QString("Физика"));
    FormMentor->DBGrid1->setCurrentIndex(physics);
    onNextDialog([](QDialog* d) {
        auto* edit = qobject_cast<TFormMentorEdit*>(d);
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->Label2->text(), QString("Физика"));
        edit->DBLookupComboBox1->setKeyValue(4);
        edit->Editsurname->setText("  смирнова-орлова ");
        edit->Editname->setText("ольга");
        edit->Editpatronymic->setText("Петровна");
        edit->EditpostWork->setText(" Тренер ");
        edit->EditEmail->setText(" s@demo.arm ");
        // The place of work picked from the schools of the pupil's municipality.
        onNextDialog([](QDialog* p) {
            auto* picker = qobject_cast<TFormSchoolMO*>(p);
            QVERIFY(picker != nullptr);
            // Made 1500 px wide for long school names, it opens inside a smaller screen with
            // both its buttons on it.
            const QRect screen = picker->screen()->availableGeometry();
            QVERIFY2(screen.contains(picker->frameGeometry()),
                     qPrintable(QString::number(picker->frameGeometry().width())));
            QCOMPARE(picker->width(),
                     std::min(1500, screen.width() -
                                        (picker->frameGeometry().width() - picker->width())));
            for (QWidget* button :
                 {static_cast<QWidget*>(picker->BitBtn1), static_cast<QWidget*>(picker->BitBtn2)})
                QVERIFY(picker->rect().contains(
                    QRect(button->mapTo(picker, QPoint(0, 0)), button->size())));
            QVERIFY(picker->ListBox1->count() > 0);
            picker->ListBox1->setCurrentRow(0);
            picker->BitBtn1->click();
        });
        edit->SpeedButton1->click();
        QVERIFY(!edit->EditplaceOfwork->text().isEmpty());
        edit->BitBtn1->click();
    });
    emit FormMentor->DBGrid1->DoubleClick();  // edits even while "Редактировать" is disabled
    QCOMPARE(f.messages().value(0).text, QString("Данные обновлены."));
    QCOMPARE(FormMentor->DBGrid1->currentRow(), 2);  // still on the mentor just saved
    QCOMPARE(FormMentor->DBGrid1->selectionModel()->selectedRows().value(0).row(), 2);
    QCOMPARE(f.scalar("SELECT concat_ws('|', usersmentortypeID, surname, name, postWork, email, "
                      "placeOfwork <> '') FROM gor_usersmentor WHERE id=502"),
             std::string("4|Смирнова-Орлова|Ольга|Тренер|s@demo.arm|1"));
    // The grid is reread: it shows the stored values and the new type's name.
    bool shown = false;
    for (int row = 0; row < FormMentor->DBGrid1->model()->rowCount(); ++row)
        if (FormMentor->DBGrid1->datasetModel()->fieldValue(row, "surname") == "Смирнова-Орлова")
            shown = FormMentor->DBGrid1->datasetModel()->fieldValue(row, "namementor") == "Тренер";
    QVERIFY(shown);
}

// Runs the picker through four ways of closing it; only a row that was really clicked and then
// confirmed may replace the place of work.
void OlympiadsTest::schoolPickerChangesThePlaceOnlyByAChosenRow() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N12");
    const QString kept = "Центр \"Эврика\"";
    // Makes the mentor with this place of work current. If there were none, the comparison of the
    // initial text below would fail.
    for (int row = 0; row < FormMentor->DBGrid1->model()->rowCount(); ++row)
        if (FormMentor->DBGrid1->datasetModel()->fieldValue(row, "placeOfwork") == kept)
            FormMentor->DBGrid1->setCurrentIndex(FormMentor->DBGrid1->model()->index(row, 1));
    // Sends a real mouse click to the middle of the row. It goes to the viewport, which is the
    // widget that receives mouse events in an item view.
    const auto clickRow = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    const struct {
        const char* what;
        std::function<void(TFormSchoolMO*)> act;
        int placeFromRow;  // -1: the place of work stays; else the row clicked
    } cases[] = {
        {"nothing clicked", [](TFormSchoolMO* p) { p->BitBtn1->click(); }, -1},
        {"the list focused: its first row current, none chosen",
         [](TFormSchoolMO* p) {
             p->ListBox1->setFocus();
             // NoUpdate moves the current row without selecting it, the state that keyboard focus
             // alone can produce. The picker must therefore judge by the selection and not by the
             // current row.
             p->ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
             p->BitBtn1->click();
         },
         -1},
        {"a row clicked, then cancelled",
         [&](TFormSchoolMO* p) {
             clickRow(p->ListBox1, 1);
             p->BitBtn2->click();
         },
         -1},
        {"the second row clicked",
         [&](TFormSchoolMO* p) {
             clickRow(p->ListBox1, 1);
             p->BitBtn1->click();
         },
         1},
    };
    // The editor is opened anew for each case and left by reject(), so a place picked in one case
    // is not saved and the next starts from the same text.
    for (const auto& c : cases) {
        QString before, place, rowText;
        onNextDialog([&](QDialog* d) {
            auto* edit = static_cast<TFormMentorEdit*>(d);
            before = edit->EditplaceOfwork->text();
            onNextDialog([&](QDialog* p) {
                auto* picker = static_cast<TFormSchoolMO*>(p);
                // Read before the action, while the picker still exists. Row 1 is the one row the
                // cases click, so its text serves for all of them.
                rowText = picker->ListBox1->item(1)->text();
                c.act(picker);
            });
            edit->SpeedButton1->click();
            place = edit->EditplaceOfwork->text();
            edit->reject();
        });
        // Enabled by hand, because click() is ignored on a disabled button and the row was made
        // current by code.
        FormMentor->BitBtn1->setEnabled(true);
        FormMentor->BitBtn1->click();
        QCOMPARE(before, kept);
        QVERIFY2(place == (c.placeFromRow < 0 ? kept : rowText), c.what);
        // Guards the check above: if the picked school had the same name as the kept place, a
        // replacement could not be told from no change.
        QVERIFY(rowText != kept);
    }
    QVERIFY(f.messages().isEmpty());
}

void OlympiadsTest::classOfParticipationNeverBelowTheClassOfStudy() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N48");
    QVERIFY(FormSetClassPart != nullptr);
    FormSetClassPart->DBGrid1->setCurrentIndex(FormSetClassPart->DBGrid1->model()->index(0, 1));
    QString refusal;
    onNextDialog([&](QDialog* d) {
        auto* edit = qobject_cast<TFormEditClassPart*>(d);
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->LabelNameEdu->text(), QString("Математика"));
        QCOMPARE(edit->ComboBoxclassStudy->currentText(), QString("10"));
        edit->ComboBoxclassStudy->setEditText("9");  // the class of study is 10
        edit->BitBtn2->click();
        refusal = MessageBox::takeShown().value(0).text;
        QVERIFY(edit->isVisible());
        edit->ComboBoxclassStudy->setEditText("11");
        edit->BitBtn2->click();
    });
    FormSetClassPart->BitBtn1->setEnabled(true);
    FormSetClassPart->BitBtn1->click();
    QCOMPARE(refusal, QString("Класс участия не может быть меньше класса обучения"));
    QCOMPARE(f.scalar("SELECT classPart FROM gor_userseducation WHERE usersID=1204 AND "
                      "educationListID=30"),
             std::string("11"));
    QCOMPARE(FormSetClassPart->DBGrid1->datasetModel()->fieldValue(0, "classPart").toInt(), 11);
    // By the keyboard: a move to another row enables "Изменить", Enter opens the dialog.
    MainForm->N44Click();
    QApplication::processEvents();
    MainForm->runItem("N48");
    QVERIFY(!FormSetClassPart->BitBtn1->isEnabled());
    QTest::keyClick(FormSetClassPart->DBGrid1, Qt::Key_Down);
    QVERIFY(FormSetClassPart->BitBtn1->isEnabled());
    QString opened;
    onNextDialog([&](QDialog* d) {
        opened = static_cast<TFormEditClassPart*>(d)->LabelNameEdu->text();
        d->reject();
    });
    QTest::keyClick(FormSetClassPart->DBGrid1, Qt::Key_Return);
    QCOMPARE(opened,
             FormSetClassPart->DBGrid1->datasetModel()->fieldValue(1, "nameEdu").toString());
    QVERIFY(f.messages().isEmpty());
}

void OlympiadsTest::historyPaintsVictoriesWhiteOnRed() {
    ClientFixture f;
    f.showMainWindow();
    MainForm->resize(1400, 900);
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N13");
    QVERIFY(FormHistoty != nullptr);
    DatasetGrid* grid = FormHistoty->DBGrid1;
    int victory = -1, other = -1;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const int status = grid->datasetModel()->fieldValue(row, "statusparticipantID").toInt();
        (TFormHistoty::checkVictory(status) ? victory : other) = row;
    }
    QVERIFY(victory >= 0 && other >= 0);
    const auto colourAt = [&](int row) { return arm::test::paintedColour(grid, row, 0); };
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
    QCOMPARE(colourAt(victory), QColor(0xFF, 0, 0));
    QVERIFY(colourAt(other) != QColor(0xFF, 0, 0));
    grid->selectRow(victory);  // selected, still red
    QCOMPARE(colourAt(victory), QColor(0xFF, 0, 0));
    for (int status : {5, 6, 7, 10, 11, 12}) QVERIFY(TFormHistoty::checkVictory(status));
    for (int status : {4, 8, 9}) QVERIFY(!TFormHistoty::checkVictory(status));
    // No column is cut while the grid has room: each is as wide as its cells, the last stretches.
    const int last = grid->model()->columnCount() - 1;
    int widths = 0;
    for (int column = 0; column < last; ++column) {
        if (grid->isColumnHidden(column)) continue;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            const QString text = grid->model()->index(row, column).data().toString();
            const int needs =
                grid->fontMetrics().horizontalAdvance(text) + 6;  // the cell's margins
            QVERIFY2(
                grid->columnWidth(column) >= needs,
                qPrintable(
                    QString("%1: %2 < %3").arg(text).arg(grid->columnWidth(column)).arg(needs)));
        }
        widths += grid->columnWidth(column);
    }
    QVERIFY(widths + grid->columnWidth(last) >= grid->viewport()->width() - 1);
}

ARM_WINDOW_TEST(OlympiadsTest)

}  // namespace olympiads_test
#include "olympiads_test.moc"
