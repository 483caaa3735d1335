// Login, logins.txt, the session and the menu rights, the announcement and the first-entry
// notice, through the real windows against the real server.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "accounts/LoginsList.h"
#include "accounts/TFormCheckauthorization.h"
#include "app/TFormAnnPrewiew.h"
#include "app/TFormVisibleMessage.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "olympiads/TFormMentor.h"
#include "olympiads/TFormMentorEdit.h"
#include "olympiads/TFormSetClassPart.h"
#include "ui/ErrorHandling.h"

namespace session_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::onNextDialog;

namespace {

QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString status() {
    return MainForm->statusPanels[0]->text();
}
int picture() {
    return MainForm->Image1->property("picture").toInt();
}

// The login flow as the handler runs it, its errors shown by the error dialog.
void loginThroughMenu(ClientFixture& f, const QString& login, const QString& password) {
    runGuarded([&] { f.login(login, password); });
}

QWidget* child(const QString& name) {
    auto* form = new QWidget;
    form->setObjectName(name);
    return form;
}

}  // namespace

class SessionTest : public QObject {
    Q_OBJECT
  private slots:
    void loginOutcomes();
    void aFailedLoginLeavesNobodyLoggedIn();
    void cancelWhileLoggedInKeepsTheSession();
    void loginsFileRules();
    void changeOfUser();
    void rightsSwitchItemsOff();
    void rightsOnATopLevelItemBlockItsKeys();
    void announcementAfterLogin();
    void firstEntryNotice();
    void sessionEndsWhileADialogIsOpen();
    void anotherPupilsLoginClosesTheWindows();
};

void SessionTest::loginOutcomes() {
    struct Case {
        const char* name;
        QString login, password;
        int userID;
    } cases[] = {
        {"success", "ivanov@demo.arm", "Ivanov2026", 1204},
        {"spaces around the login", "  ivanov@demo.arm ", "Ivanov2026", 1204},
        {"wrong password", "ivanov@demo.arm", "wrong", -1},
        {"password with a trailing space", "ivanov@demo.arm", "Ivanov2026 ", -1},
        {"unknown", "nobody@demo.arm", "Ivanov2026", -1},
        {"blocked", "sidorov@demo.arm", "Sidorov2026", -1},
        {"other role", "expert@demo.arm", "Expert2026", -1},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        loginThroughMenu(f, c.login, c.password);
        QCOMPARE(DataForm->userID, c.userID);
        QCOMPARE(DataForm->LoginUser, c.login.trimmed());
        const auto shown = f.messages();
        if (c.userID > 0) {
            QVERIFY2(shown.isEmpty(), c.name);
            QCOMPARE(status(), QString("Участник Иванов Иван Иванович"));
            QCOMPARE(picture(), 12);
            QCOMPARE(readLogins(), QStringList({c.login}));
            QCOMPARE(f.server.database.run("SELECT count(*) FROM gor_sessions").rows[0][0],
                     arm::db::Value(std::int64_t{1}));
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, MessageKind::Error);
            QCOMPARE(shown[0].text,
                     QString("Не верный логин или пароль или учетная запись заблокировна"));
            QCOMPARE(status(), QString("Не авторизованный пользователь"));
            QCOMPARE(picture(), 0);
            QVERIFY2(!loginsFileExists(), c.name);
        }
    }
}

// A login that ends in an error (here a stored password that cannot be verified; a 429, a 503 or
// a lost connection go the same way) has ended the session before it: nobody is logged in, the
// pupil's windows are closed, and the next item that needs a login offers the login dialog.
void SessionTest::aFailedLoginLeavesNobodyLoggedIn() {
    ClientFixture f;
    f.server.database.run(
        "UPDATE gor_users SET "
        "password='$2b$10$abcdefghijklmnopqrstuuVO5IxWYDDe/XKdlfa8htOu8ei5SBW.O' WHERE id=1205");
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N12");
    QCOMPARE(MainForm->children().size(), 1);
    const QByteArray before = fileBytes(kLoginsFile);
    loginThroughMenu(f, "petrova@demo.arm", "Petrova2026");
    auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("Invalid hash string"));
    QCOMPARE(DataForm->userID, -1);
    QCOMPARE(status(), QString("Не авторизованный пользователь"));
    QTRY_VERIFY(MainForm->children().isEmpty());
    QCOMPARE(fileBytes(kLoginsFile), before);
    bool loginOffered = false;
    onNextDialog([&](QDialog* d) {
        loginOffered = d == FormCheckauthorization;
        d->reject();
    });
    MainForm->runItem("N12");
    QVERIFY(loginOffered);
    shown = f.messages();
    QVERIFY(shown.size() == 1 && shown[0].text.startsWith("Вам необходимо авторизоваться."));
}

void SessionTest::cancelWhileLoggedInKeepsTheSession() {
    ClientFixture f;
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    MainForm->Image1->setProperty("picture", -7);
    onNextDialog([](QDialog* d) { d->reject(); });
    MainForm->N2Click();
    QCOMPARE(DataForm->userID, 1204);
    QCOMPARE(picture(), 12);
    // A failed attempt logs the pupil out, and his windows close with his session.
    MainForm->showChild(child("FormHistoty"));
    loginThroughMenu(f, "ivanov@demo.arm", "wrong");
    QCOMPARE(DataForm->userID, -1);
    QTRY_VERIFY(MainForm->children().isEmpty());
}

void SessionTest::loginsFileRules() {
    ClientFixture f;
    QVERIFY(!existsLoginInList("ivanov@demo.arm"));
    // The first login creates the file with the box's list and the new login.
    FormCheckauthorization->addLogin("zeta@demo.arm");
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    QCOMPARE(fileBytes(kLoginsFile), QByteArray("ivanov@demo.arm\r\nzeta@demo.arm\r\n"));
    // The same login again: the file is not written (a line added by hand stays as it is).
    QFile file(kLoginsFile);
    QVERIFY(file.open(QIODevice::Append));
    file.write("Hand@demo.arm\r\nzeta@demo.arm\r\n");
    file.close();
    const QByteArray before = fileBytes(kLoginsFile);
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    QCOMPARE(fileBytes(kLoginsFile), before);
    // The dialog shows the file's lines, sorted; the typed text is kept.
    QCOMPARE(FormCheckauthorization->loginList(),
             QStringList({"Hand@demo.arm", "ivanov@demo.arm", "zeta@demo.arm", "zeta@demo.arm"}));
    // Untrimmed text is a login of its own; exact comparison, letter case included.
    loginThroughMenu(f, " ivanov@demo.arm", "Ivanov2026");
    QVERIFY(existsLoginInList(" ivanov@demo.arm"));
    QVERIFY(!existsLoginInList("IVANOV@demo.arm"));
    QCOMPARE(readLogins().size(), 5);
    QVERIFY(fileBytes(kLoginsFile).endsWith("\r\n"));
    // Registration appends the trimmed login without looking for duplicates.
    appendLoginInList("zeta@demo.arm");
    QCOMPARE(readLogins().count("zeta@demo.arm"), 3);
}

void SessionTest::changeOfUser() {
    ClientFixture f;
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    MainForm->showChild(child("FormHistoty"));
    MainForm->showChild(child("FormReiting"));
    bool loginShown = false;
    onNextDialog([&](QDialog* d) {
        loginShown = d == FormCheckauthorization;
        d->reject();
    });
    MainForm->N3Click();
    QApplication::processEvents();
    QVERIFY(loginShown);
    QCOMPARE(DataForm->userID, -1);
    QCOMPARE(status(), QString("Не авторизованный пользователь"));
    QCOMPARE(picture(), 0);
    QVERIFY(MainForm->children().isEmpty());
    // The session is ended on the server too.
    QCOMPARE(f.server.database.run("SELECT count(*) FROM gor_sessions").rows[0][0],
             arm::db::Value(std::int64_t{0}));
    QCOMPARE(DataForm->LoginUser, QString("ivanov@demo.arm"));
}

void SessionTest::rightsSwitchItemsOff() {
    ClientFixture f;
    auto& db = f.server.database;
    db.run("UPDATE gor_permissionuser SET permission=0 WHERE MenuItem='N16' AND roleID=4");
    db.run("UPDATE gor_permissionuser SET permission=NULL WHERE MenuItem='N12'");
    db.run(
        "INSERT INTO gor_permissionuser (MenuItem, ToolButton, permission, roleID) VALUES "
        "('N99', 'ToolButton99', 0, 4), ('N13', '', 1, 2)");
    f.showMainWindow();
    QVERIFY(f.messages().isEmpty());
    const auto item = [](const char* name) {
        return MainForm->FindMnuItem(MainForm->MainMenu1, name);
    };
    QVERIFY(!item("N16")->isEnabled());
    QVERIFY(!MainForm->FindToolButton("ToolButton21")->isEnabled());
    QVERIFY(!item("N12")->isEnabled());  // an empty permission reads as 0
    QVERIFY(!MainForm->FindToolButton("ToolButton16")->isEnabled());
    QVERIFY(item("N13")->isEnabled());  // rows of other roles are not read
    QVERIFY(item("N17")->isEnabled());
    // Alt+F5 does nothing: no guard message, no dialog.
    QTest::keyClick(MainForm, Qt::Key_F5, Qt::AltModifier);
    QVERIFY(f.messages().isEmpty());
    // Rights are not applied again, and a login does not change them.
    db.run("UPDATE gor_permissionuser SET permission=0 WHERE MenuItem='N17'");
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    QVERIFY(item("N17")->isEnabled());
    QVERIFY(!item("N16")->isEnabled());
}

void SessionTest::rightsOnATopLevelItemBlockItsKeys() {
    ClientFixture f;
    f.server.database.run(
        "INSERT INTO gor_permissionuser (MenuItem, ToolButton, permission, roleID) "
        "VALUES ('N25', 'ToolButton33', 0, 4)");
    f.showMainWindow();
    QVERIFY(!MainForm->FindMnuItem(MainForm->MainMenu1, "N25")->isEnabled());
    QVERIFY(!MainForm->FindToolButton("ToolButton33")->isEnabled());
    // The keys of the appeal items do nothing.
    for (int key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5}) {
        QTest::keyClick(MainForm, static_cast<Qt::Key>(key), Qt::ControlModifier);
        QVERIFY(f.messages().isEmpty());
    }
    // The other appeal buttons still work.
    onNextDialog([](QDialog* d) { d->reject(); });
    MainForm->FindToolButton("ToolButton34")->click();
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.endsWith("подача апелляции невозможна"));
}

void SessionTest::announcementAfterLogin() {
    ClientFixture f;
    // isActive 2: not shown.
    f.server.database.run("UPDATE gor_advertisement1 SET isActive=2");
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    QCOMPARE(DataForm->userID, 1204);
    // isActive 1: shown after each login, with the RTF body on its background colour.
    f.server.database.run("UPDATE gor_advertisement1 SET isActive=1, ColorCanvas=0x00C0FFEE");
    QString shownText;
    QColor background;
    onNextDialog([&](QDialog* d) {
        onNextDialog([&](QDialog* announcement) {
            auto* window = qobject_cast<TFormAnnPrewiew*>(announcement);
            QVERIFY(window != nullptr);
            QCOMPARE(window->windowTitle(), QString("Объявление в АИС"));
            shownText = window->RichEdit1->toPlainText();
            background = window->RichEdit1->palette().color(QPalette::Base);
            window->BitBtn1->click();
        });
        FormCheckauthorization->ComboBox1->setEditText("ivanov@demo.arm");
        FormCheckauthorization->Edit2->setText("Ivanov2026");
        d->accept();
    });
    MainForm->N2Click();
    QVERIFY(shownText.startsWith("Уважаемые участники!\n"));
    QVERIFY(shownText.contains("пройдёт 20 января 2027 года."));
    QCOMPARE(background, QColor(0xEE, 0xFF, 0xC0));
    // No row for pupils: nothing shown, no error.
    f.server.database.run("DELETE FROM gor_advertisement1");
    loginThroughMenu(f, "ivanov@demo.arm", "Ivanov2026");
    QVERIFY(f.messages().isEmpty());
    // A plain-text body is shown as it is.
    TFormAnnPrewiew window;
    showRichText(window.RichEdit1, "Просто текст, без разметки");
    QCOMPARE(window.RichEdit1->toPlainText(), QString("Просто текст, без разметки"));
}

void SessionTest::firstEntryNotice() {
    ClientFixture f;
    QFile::remove(kVisibleMessageFile);
    // Closed with the box unchecked: no marker, shown again next time.
    QStringList paragraphs;
    bool whole = false;
    onNextDialog([&](QDialog* d) {
        auto* notice = qobject_cast<TFormVisibleMessage*>(d);
        QVERIFY(notice != nullptr);
        paragraphs = notice->Memo1->toPlainText().split('\n');
        // The window shows the whole text: nothing to scroll.
        whole = notice->Memo1->verticalScrollBar()->maximum() == 0 &&
                notice->Memo1->height() >= notice->Memo1->heightForWidth(notice->Memo1->width());
        QVERIFY(!notice->CheckBox1->isChecked());
        notice->BitBtn1->click();
    });
    f.showMainWindow();
    QCOMPARE(paragraphs.size(), 3);
    QVERIFY(paragraphs[0].startsWith("Если Вы были ранее") &&
            paragraphs[0].endsWith("(или клавиша F5)."));
    QVERIFY(paragraphs[0].contains("воспользоваться пунктом меню"));  // no break inside a paragraph
    QVERIFY(whole);
    QVERIFY(!QFileInfo::exists(kVisibleMessageFile));
    // Checked: an empty marker is created, and the notice is not shown any more.
    onNextDialog([](QDialog* d) {
        static_cast<TFormVisibleMessage*>(d)->CheckBox1->setChecked(true);
        d->accept();
    });
    showFirstEntryNotice();
    QVERIFY(QFileInfo::exists(kVisibleMessageFile));
    QCOMPARE(QFileInfo(kVisibleMessageFile).size(), 0);
    showFirstEntryNotice();  // returns at once: no dialog to answer
    // A marker that cannot be created is an error shown in the error dialog.
    QFile::remove(kVisibleMessageFile);
    QVERIFY(QFile::link("/nonexistent-folder/VisibleMessage", kVisibleMessageFile));
    onNextDialog([](QDialog* d) {
        static_cast<TFormVisibleMessage*>(d)->CheckBox1->setChecked(true);
        d->accept();
    });
    runGuarded([] { showFirstEntryNotice(); });
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.startsWith("Не удалось создать файл VisibleMessage"));
}

// The server ends the session while a dialog of a pupil's window is open and the pupil presses a
// button that makes a request: the dialog closes unsaved, the program goes on, the server's
// words come and the login is offered; nothing is stored.
void SessionTest::sessionEndsWhileADialogIsOpen() {
    struct Case {
        const char* what;
        const char* item;
        std::function<void(QDialog*)> press;
    } cases[] = {
        {"the mentor editor's school picker (a request inside the dialog)", "N12",
         [](QDialog* d) { static_cast<TFormMentorEdit*>(d)->SpeedButton1->click(); }},
        {"the mentor editor's save", "N12",
         [](QDialog* d) { static_cast<TFormMentorEdit*>(d)->BitBtn1->click(); }},
        {"the class of participation's save", "N48",
         [](QDialog* d) { static_cast<TFormEditClassPart*>(d)->BitBtn2->click(); }},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        f.login("ivanov@demo.arm", "Ivanov2026");
        const std::string before = f.scalar(
            "SELECT concat((SELECT group_concat(surname) FROM gor_usersmentor), "
            "(SELECT group_concat(classPart) FROM gor_userseducation))");
        MainForm->runItem(c.item);
        bool loginOffered = false;
        onNextDialog([&](QDialog* d) {
            f.server.database.run("DELETE FROM gor_sessions");
            if (auto* edit = qobject_cast<TFormMentorEdit*>(d))
                edit->Editsurname->setText("Другая");
            if (auto* edit = qobject_cast<TFormEditClassPart*>(d))
                edit->ComboBoxclassStudy->setEditText("11");
            c.press(d);
            onNextDialog([&](QDialog* login) {
                loginOffered = login == FormCheckauthorization;
                login->reject();
            });
        });
        if (FormMentor != nullptr) {
            FormMentor->DBGrid1->setCurrentIndex(FormMentor->DBGrid1->model()->index(0, 1));
            emit FormMentor->DBGrid1->DoubleClick();
        } else {
            FormSetClassPart->DBGrid1->setCurrentIndex(
                FormSetClassPart->DBGrid1->model()->index(0, 1));
            emit FormSetClassPart->DBGrid1->DoubleClick();
        }
        QTRY_VERIFY2(loginOffered, c.what);
        QTRY_VERIFY2(MainForm->children().isEmpty(), c.what);
        QVERIFY(FormMentor == nullptr && FormSetClassPart == nullptr);
        const auto shown = f.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("Требуется вход в личный кабинет"));
        QCOMPARE(DataForm->userID, 0);
        QCOMPARE(status(), QString("Не авторизованный пользователь"));
        QCOMPARE(f.scalar("SELECT concat((SELECT group_concat(surname) FROM gor_usersmentor), "
                          "(SELECT group_concat(classPart) FROM gor_userseducation))"),
                 before);
        // The program goes on: the next pupil logs in and works.
        f.login("ivanov@demo.arm", "Ivanov2026");
        MainForm->runItem(c.item);
        QCOMPARE(MainForm->children().size(), 1);
    }
}

// The windows that show a pupil's data are his: another pupil's login closes them.
void SessionTest::anotherPupilsLoginClosesTheWindows() {
    ClientFixture f;
    f.login("ivanov@demo.arm", "Ivanov2026");
    for (const char* item : {"N12", "N48", "N30"}) MainForm->runItem(item);
    QCOMPARE(MainForm->children().size(), 3);
    f.login("ivanov@demo.arm", "Ivanov2026");
    QApplication::processEvents();
    QVERIFY2(MainForm->children().size() == 3, "the same pupil again keeps his windows");
    f.login("petrova@demo.arm", "Petrova2026");
    QTRY_VERIFY(MainForm->children().isEmpty());
    QCOMPARE(DataForm->userID, 1205);
    QVERIFY(f.messages().isEmpty());
}

ARM_WINDOW_TEST(SessionTest)

}  // namespace session_test
#include "session_test.moc"
