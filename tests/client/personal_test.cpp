// The personal-data windows through their menu items, against the real server and database.
#include <QComboBox>
#include <QtTest>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "personal/TFormChangeClass.h"
#include "personal/TFormGeneralData.h"
#include "personal/TFormGeneralDataAppend.h"
#include "ui/InputRules.h"
#include "ui/MessageBox.h"

namespace personal_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::onNextDialog;

namespace {

// Runs a personal-data item with `act` on its window; true when the window was shown.
template <typename Window>
bool withWindow(const char* item, const std::function<void(Window*)>& act) {
    // Written by the handler below and read as soon as runItem returns, so the whole exchange with
    // the window has to be over by then. For that reason every `act` in these tests ends by
    // closing its window, with one of its buttons or with reject().
    bool shown = false;
    // Armed before the item runs, because the window is handled while runItem is still at work;
    // set up afterwards, nothing would be there to fill it in and close it.
    onNextDialog([&](QDialog* d) {
        auto* window = qobject_cast<Window*>(d);
        // A failed QVERIFY returns from this handler only, not from the test. With a window of
        // another type `shown` therefore stays false, and the caller's own QVERIFY on the result
        // fails as well.
        QVERIFY(window != nullptr);
        // Set before `act`, so that a check failing inside `act` is reported as that check and not
        // also as a window that was never shown.
        shown = true;
        act(window);
    });
    MainForm->runItem(item);
    return shown;
}

}  // namespace

// Each slot builds its own ClientFixture and logs in by itself, so none relies on what another has
// written. Ivanov is user 1204 and Petrova user 1205 in the SQL checks. The usual pattern is to
// change rows directly, open a window by its menu item, act on its fields, then compare the
// message and the stored row.
class PersonalTest : public QObject {
    Q_OBJECT
  private slots:
    void generalDataOpensFilledAndSavesCapitalised();
    void saveStartsAsThePatronymicLeavesIt();
    void cancelWritesNothing();
    void aClosedStoredSchoolShowsByNameAndStays();
    void refusalsKeepTheWindowOpen();
    void additionalDataStoresPositionsAndMaskTexts();
    void additionalDataRightAfterRegistrationAndWithoutARow();
    void classOfStudySetEverywhereOrNowhere();
    void classOfStudyStoredForAPupilWithoutARow();
};

// Follows one row of gor_users both ways: the stored values as the window shows them, then the
// changed fields as the save writes them back. The address is compared again at the end because
// the window shows it in a label and a save must leave it alone.
void PersonalTest::generalDataOpensFilledAndSavesCapitalised() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    QVERIFY(withWindow<TFormGeneralData>("N7", [](TFormGeneralData* w) {
        QCOMPARE(w->areaComboBox->currentText(), QString("Городской округ Заречье"));
        // keyValue() gives the id of the chosen school, not its place in the list: 201 here is the
        // same id that gor_users.schoolID holds.
        QCOMPARE(w->schoolComboBox->keyValue(), 201);
        QCOMPARE(w->Editsurname->text(), QString("Иванов"));
        QCOMPARE(w->LabelEmail->text(), QString("ivanov@demo.arm"));
        QCOMPARE(w->EditPhone->text(), QString("(+7)9001234567"));
        QVERIFY(w->BitBtn1->isEnabled());
        // Another municipality resets the school to its first school by name.
        w->areaComboBox->setCurrentIndex(2);
        // Qt emits activated() only when the user picks an entry, never for setCurrentIndex(), so
        // the test emits it by hand to stand for the pupil's choice; the school list is expected
        // to follow.
        emit w->areaComboBox->activated(2);
        QCOMPARE(w->schoolComboBox->currentIndex(), 0);
        QCOMPARE(w->schoolComboBox->currentText(), QString("СОШ с. Берёзовка"));
        // Typed in small letters on purpose: the save has to raise the first letter of both halves
        // of a double surname, so "петров-водкин" is stored as "Петров-Водкин".
        w->Editsurname->setText("петров-водкин");
        w->EditPhone->clear();
        w->BitBtn1->click();
    }));
    QCOMPARE(f.messages().value(0).text, QString("Данные обновлены."));
    QCOMPARE(f.scalar("SELECT surname FROM gor_users WHERE id=1204"), std::string("Петров-Водкин"));
    // An emptied phone field is stored as its bare prefix "(+7)", not as an empty string.
    QCOMPARE(f.scalar("SELECT phone FROM gor_users WHERE id=1204"), std::string("(+7)"));
    // School 102 is the one that stood at position 0 after the change of municipality. The pupil
    // never touched the school list, so this shows that the reset choice is what gets saved.
    QCOMPARE(f.scalar("SELECT schoolID FROM gor_users WHERE id=1204"), std::string("102"));
    QCOMPARE(f.scalar("SELECT email FROM gor_users WHERE id=1204"), std::string("ivanov@demo.arm"));
    // The datasets behind the window have to be closed once it is gone, so that the next opening
    // reads the rows afresh.
    QVERIFY(!DataForm->dataset("GeneralData").active());
    QVERIFY(!DataForm->dataset("Qarea").active());
}

// A school closed since the pupil chose it is no longer in the list: it shows by its name and a
// save keeps it while the pupil chooses no other.
void PersonalTest::aClosedStoredSchoolShowsByNameAndStays() {
    ClientFixture f;
    f.server.database.run("UPDATE gor_schools SET isActive=0 WHERE id=201");
    f.login("ivanov@demo.arm", "Ivanov2026");
    QVERIFY(withWindow<TFormGeneralData>("N7", [](TFormGeneralData* w) {
        QCOMPARE(w->areaComboBox->currentText(), QString("Городской округ Заречье"));
        QCOMPARE(w->schoolComboBox->currentIndex(), -1);
        QCOMPARE(w->schoolComboBox->placeholderText(), QString("Лицей № 2"));
        w->EditPhone->clear();
        w->BitBtn1->click();
    }));
    QCOMPARE(f.messages().value(0).text, QString("Данные обновлены."));
    QCOMPARE(
        f.scalar("SELECT concat(areaID, ':', schoolID, ':', phone) FROM gor_users WHERE id=1204"),
        std::string("2:201:(+7)"));
}

// The stored names are marked as they are shown: the save button starts as the patronymic, the
// last of them, leaves it, even when its text is the field's empty one.
void PersonalTest::saveStartsAsThePatronymicLeavesIt() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    // Only the patronymic decides how the button starts. An empty one disables it without being
    // marked, and Latin letters disable it and mark the field. In the last two rows the surname is
    // empty or in Latin letters, yet the good patronymic that follows leaves the button enabled.
    const struct {
        const char* surname;
        const char* patronymic;
        bool saveEnabled;
        bool patronymicMarked;
    } cases[] = {
        {"Иванов", "", false, false},        {"Иванов", "Ivanovich", false, true},
        {"Иванов", "Иванович", true, false}, {"", "Иванович", true, false},
        {"Ivanov", "Иванович", true, false},
    };
    for (const auto& c : cases) {
        // The names are put straight into the table because the window's own save would not accept
        // some of them. Each pass opens a new window, which reads the row just written.
        f.server.database.run(std::string("UPDATE gor_users SET surname='") + c.surname +
                              "', patronymic='" + c.patronymic + "' WHERE id=1204");
        QVERIFY(withWindow<TFormGeneralData>("N7", [&](TFormGeneralData* w) {
            QCOMPARE(w->Editpatronymic->text(), QString(c.patronymic));
            QVERIFY2(w->BitBtn1->isEnabled() == c.saveEnabled, c.patronymic);
            QCOMPARE(isMarked(w->Editpatronymic), c.patronymicMarked);
            // Of the three surnames used only "Ivanov" is marked; the empty one is not, just as an
            // empty patronymic is not.
            QCOMPARE(isMarked(w->Editsurname), QString(c.surname) == "Ivanov");
            if (!c.saveEnabled) {
                // Typing a patronymic enables it.
                w->Editpatronymic->setText("Петрович");
                QVERIFY(w->BitBtn1->isEnabled());
            }
            // Left without saving, so each pass starts from its own UPDATE alone and no message is
            // raised, as the check after the loop requires.
            w->reject();
        }));
    }
    QVERIFY(f.messages().isEmpty());
}

void PersonalTest::cancelWritesNothing() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    const std::string before =
        f.scalar("SELECT concat(surname, phone) FROM gor_users WHERE id=1204");
    QVERIFY(withWindow<TFormGeneralData>("N7", [](TFormGeneralData* w) {
        w->Editsurname->setText("Другой");
        w->BitBtn2->click();
    }));
    QVERIFY(withWindow<TFormGeneralDataAppend>("N8", [](TFormGeneralDataAppend* w) {
        w->Editcitizenship->setText("Другое");
        w->reject();
    }));
    QVERIFY(withWindow<TFormChangeClass>("N9", [](TFormChangeClass* w) {
        w->ComboBoxclassStudy->setCurrentIndex(0);
        w->BitBtn2->click();
    }));
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.scalar("SELECT concat(surname, phone) FROM gor_users WHERE id=1204"), before);
    QCOMPARE(f.scalar("SELECT citizenship FROM gor_users4add WHERE usersID=1204"),
             std::string("РФ"));
    QCOMPARE(f.scalar("SELECT classStudy FROM gor_users4add WHERE usersID=1204"),
             std::string("10"));
}

void PersonalTest::refusalsKeepTheWindowOpen() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    struct Case {
        const char* item;
        std::function<void(QDialog*)> spoil;
        QString message;
    } cases[] = {
        {"N7", [](QDialog* d) { static_cast<TFormGeneralData*>(d)->Editsurname->clear(); },
         "Не введена фамилия"},
        {"N7", [](QDialog* d) { static_cast<TFormGeneralData*>(d)->Editname->setText("Ivan"); },
         "В имени используются недопустимые символы"},
        {"N8",
         [](QDialog* d) { static_cast<TFormGeneralDataAppend*>(d)->Editcitizenship->clear(); },
         "Не указано гражанство"},
        {"N8",
         [](QDialog* d) {
             static_cast<TFormGeneralDataAppend*>(d)->ComboBoxgender->setEditText("Б");
         },
         "В поле \"Пол\" выберите значение из списка"},
        {"N8",
         [](QDialog* d) {
             static_cast<TFormGeneralDataAppend*>(d)->ComboBoxovz->setEditText("НЕ");
         },
         "В поле \"Наличие ограниченных возможностей\" выберите значение из списка"},
        {"N8", [](QDialog* d) { static_cast<TFormGeneralDataAppend*>(d)->MaskEditsnils->clear(); },
         "Не введен СНИЛС"},
        {"N9",
         [](QDialog* d) {
             static_cast<TFormChangeClass*>(d)->ComboBoxclassStudy->setEditText("12");
         },
         "Значение класса обучения выходит за допустимые пределы"},
        {"N9",
         [](QDialog* d) {
             static_cast<TFormChangeClass*>(d)->ComboBoxclassStudy->setEditText("01");
         },
         "В поле \"Установить везде класс обучения\" выберите значение из списка"},
    };
    for (const auto& c : cases) {
        bool stayed = false;
        onNextDialog([&](QDialog* d) {
            c.spoil(d);
            d->accept();
            stayed = d->isVisible();
            d->reject();
        });
        MainForm->runItem(c.item);
        QVERIFY2(stayed, qPrintable(c.message));
        const auto shown = f.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, c.message);
    }
    QCOMPARE(f.scalar("SELECT classStudy FROM gor_users4add WHERE usersID=1204"),
             std::string("10"));
}

void PersonalTest::additionalDataStoresPositionsAndMaskTexts() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    QString snils;
    QVERIFY(withWindow<TFormGeneralDataAppend>("N8", [&](TFormGeneralDataAppend* w) {
        QCOMPARE(w->Editcitizenship->text(), QString("РФ"));
        QCOMPARE(w->ComboBoxgender->currentText(), QString("М"));
        QCOMPARE(w->ComboBoxclassStudy->currentText(), QString("10"));
        QCOMPARE(w->Datebirthday->date(), QDate(2010, 4, 15));
        QCOMPARE(w->snilsText(), QString("123-456-789 01"));
        QCOMPARE(w->ComboBoxTypeDoc->keyValue(), 1);
        w->ComboBoxgender->setCurrentIndex(0);
        w->ComboBoxclassStudy->setCurrentIndex(8);
        w->ComboBoxovz->setCurrentIndex(1);
        w->MaskEditsnils->clear();
        w->MaskEditsnils->setFocus();
        w->MaskEditsnils->setCursorPosition(0);
        QTest::keyClicks(w->MaskEditsnils, "12345");  // only some digits
        snils = w->snilsText();
        w->Datebirthday->setDate(QDate(2011, 2, 3));
        w->ComboBoxTypeDoc->setCurrentIndex(1);
        w->BitBtn1->click();
    }));
    QCOMPARE(f.messages().value(0).text, QString("Данные обновлены."));
    QCOMPARE(snils.size(), 14);
    QVERIFY(snils.startsWith("123-45"));
    QCOMPARE(
        f.scalar("SELECT concat_ws('|', gender, classStudy, ovz, birthday, snils, usersTypeDocID) "
                 "FROM gor_users4add WHERE usersID=1204"),
        "0|9|1|2011-02-03|" + snils.toStdString() + "|2");
}

void PersonalTest::additionalDataRightAfterRegistrationAndWithoutARow() {
    ClientFixture f;
    // The row registration makes: the registration date as birthday, document type 1.
    f.server.database.run("DELETE FROM gor_users4add WHERE usersID=1205");
    f.server.database.run(
        "INSERT INTO gor_users4add (birthday, usersTypeDocID, usersID) VALUES (NOW(), 1, 1205)");
    f.login("petrova@demo.arm", "Petrova2026");
    QVERIFY(withWindow<TFormGeneralDataAppend>("N8", [&](TFormGeneralDataAppend* w) {
        QCOMPARE(w->Editcitizenship->text(), QString());
        QCOMPARE(w->ComboBoxgender->currentText(), QString("Ж"));
        QCOMPARE(w->ComboBoxclassStudy->currentText(), QString());
        QCOMPARE(w->Datebirthday->date(), QDate::currentDate());
        QCOMPARE(w->ComboBoxTypeDoc->keyValue(), 1);
        QCOMPARE(w->DateissuedData->date(), QDate(1899, 12, 30));
        QCOMPARE(w->DateissuedData->text(), QString("30-12-1899"));
        QCOMPARE(w->ComboBoxovz->currentText(), QString("НЕТ"));
        w->accept();
        QVERIFY(w->isVisible());
        QCOMPARE(MessageBox::takeShown().value(0).text, QString("Не указано гражанство"));
        w->reject();
    }));
    // A pupil without a row: the first save creates it, so "Данные обновлены." is true.
    f.server.database.run("DELETE FROM gor_users4add WHERE usersID=1205");
    QVERIFY(withWindow<TFormGeneralDataAppend>("N8", [&](TFormGeneralDataAppend* w) {
        w->Editcitizenship->setText("РФ");
        w->ComboBoxclassStudy->setCurrentIndex(7);
        w->MaskEditsnils->setText("111-222-333 44");
        w->BitBtn1->click();
    }));
    QCOMPARE(f.messages().value(0).text, QString("Данные обновлены."));
    QCOMPARE(f.scalar("SELECT concat_ws('|', citizenship, classStudy, snils, issuedData) FROM "
                      "gor_users4add WHERE usersID=1205"),
             std::string("РФ|8|111-222-333 44|1899-12-30"));
}

void PersonalTest::classOfStudySetEverywhereOrNowhere() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    // Applications of this year with different classes: the smallest is shown.
    f.server.database.run("UPDATE gor_application SET classStudy=9 WHERE id=9004");
    QVERIFY(withWindow<TFormChangeClass>("N9", [](TFormChangeClass* w) {
        QCOMPARE(w->classStudy->text(), QString("10"));
        QCOMPARE(w->classStudyApp->text(), QString("9"));
        QCOMPARE(w->ComboBoxclassStudy->currentText(), QString("10"));
        w->ComboBoxclassStudy->setCurrentIndex(10);
        w->BitBtn1->click();
    }));
    QCOMPARE(f.messages().value(0).text, QString("Данные обновлены."));
    QCOMPARE(f.scalar("SELECT classStudy FROM gor_users4add WHERE usersID=1204"),
             std::string("11"));
    QCOMPARE(f.scalar("SELECT group_concat(DISTINCT classStudy) FROM gor_application WHERE "
                      "userID=1204 AND periodID=7"),
             std::string("11"));
    // When the applications cannot be written, the personal data stay as they were too.
    f.server.database.run(
        "CREATE TRIGGER refuse_class BEFORE UPDATE ON gor_application FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    QVERIFY(withWindow<TFormChangeClass>("N9", [](TFormChangeClass* w) {
        w->ComboBoxclassStudy->setCurrentIndex(4);
        w->BitBtn1->click();
    }));
    QCOMPARE(f.messages().value(0).kind, MessageKind::Error);
    QCOMPARE(f.scalar("SELECT classStudy FROM gor_users4add WHERE usersID=1204"),
             std::string("11"));
    // A pupil without applications this year.
    f.login("petrova@demo.arm", "Petrova2026");
    QVERIFY(withWindow<TFormChangeClass>("N9", [](TFormChangeClass* w) {
        QCOMPARE(w->classStudyApp->text(), QString("Нет заявок"));
        w->reject();
    }));
}

// The class is the one field of the additional data a pupil may have set before any of the
// rest: its save creates the row, so "Данные обновлены." is true.
void PersonalTest::classOfStudyStoredForAPupilWithoutARow() {
    ClientFixture f;
    f.server.database.run("DELETE FROM gor_users4add WHERE usersID=1204");
    f.login("ivanov@demo.arm", "Ivanov2026");
    QVERIFY(withWindow<TFormChangeClass>("N9", [](TFormChangeClass* w) {
        QCOMPARE(w->ComboBoxclassStudy->currentText(), QString());
        w->ComboBoxclassStudy->setCurrentIndex(8);
        w->BitBtn1->click();
    }));
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("Данные обновлены."));
    // The count is checked with the value: "1:9" means one row was made, and it holds the class
    // from position 8.
    QCOMPARE(f.scalar("SELECT concat(count(*), ':', max(classStudy)) FROM gor_users4add WHERE "
                      "usersID=1204"),
             std::string("1:9"));
    QCOMPARE(f.scalar("SELECT group_concat(DISTINCT classStudy) FROM gor_application WHERE "
                      "userID=1204 AND periodID=7"),
             std::string("9"));
    // Stored again over the row it made, and shown when the window opens next.
    QVERIFY(withWindow<TFormChangeClass>("N9", [](TFormChangeClass* w) {
        QCOMPARE(w->classStudy->text(), QString("9"));
        w->ComboBoxclassStudy->setCurrentIndex(10);
        w->BitBtn1->click();
    }));
    QCOMPARE(f.messages().value(0).text, QString("Данные обновлены."));
    // Still one row after the second save: it has to update the row made by the first, where a
    // second insert would give "2:11".
    QCOMPARE(f.scalar("SELECT concat(count(*), ':', max(classStudy)) FROM gor_users4add WHERE "
                      "usersID=1204"),
             std::string("1:11"));
}

ARM_WINDOW_TEST(PersonalTest)

}  // namespace personal_test
#include "personal_test.moc"
