// Input rules, registration, password recovery and change through the real windows, against
// the real server and a real SMTP server.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include "ClientFixture.h"
#include "WindowTests.h"
#include "accounts/LoginsList.h"
#include "accounts/TFormChangePassword.h"
#include "accounts/TFormCodeCheck.h"
#include "accounts/TFormForgotPassword.h"
#include "accounts/TFormRegistration.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "smtp_fixture.h"
#include "ui/ErrorHandling.h"
#include "ui/InputRules.h"

namespace accounts_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::onNextDialog;

namespace {

// A form of named line edits for the rules.
struct Fields {
    // The form owns the line edits as their parent; the map merely points at them, so both have to
    // go together.
    QWidget form;
    QMap<QString, QWidget*> map;
    explicit Fields(const QMap<QString, QString>& texts) {
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            auto* edit = new QLineEdit(it.value(), &form);
            map[it.key()] = edit;
        }
    }
};

// The first message of a check list over the given texts ("" when all pass).
QString firstFailure(const std::vector<Check>& checks, const QMap<QString, QString>& texts) {
    // Returns the text of the one message a failing list shows. The verdict and the messages must
    // agree: a pass with a message, a failure without one, or more than one message gives
    // "inconsistent", which matches no expected text and so fails the caller's comparison.
    Fields fields(texts);
    const bool ok = checkParams(checks, fields.map);
    const auto shown = MessageBox::takeShown();
    if (ok != shown.isEmpty() || shown.size() > 1) return "inconsistent";
    return shown.isEmpty() ? QString() : shown[0].text;
}

// Decodes the newest mail from Windows-1251, so patterns may hold Cyrillic, and returns the first
// captured group. A pattern that doesn't match gives an empty string. There must be at least one
// mail, since back() on an empty list is undefined.
QString lastMail(arm::test::SmtpServer& smtp, const QString& pattern) {
    const auto mails = smtp.mails();
    const QString body =
        QString::fromStdString(arm::test::fromWindows1251(arm::test::bodyBytes(mails.back().raw)));
    return QRegularExpression(pattern).match(body).captured(1);
}

}  // namespace

// QtTest runs the slots in the order declared. The first four tests work on the rules alone; the
// other four build their own ClientFixture, so accounts and passwords changed in one don't reach
// the next.
class AccountsTest : public QObject {
    Q_OBJECT
  private slots:
    // The rule tests have no ClientFixture, yet the checks they run show messages. Recording has
    // to be on before the first of them, or a real box would wait for a click.
    void initTestCase() { MessageBox::setRecording(true); }
    void registrationChecks();
    void otherWindowsChecks();
    void liveMarking();
    void capitalisation();
    void registrationThroughTheWindow();
    void wrongCancelledAndTaken();
    void recoveryAndChange();
    void lookupBoxesOpenWithTheirRows();
};

void AccountsTest::registrationChecks() {
    const QMap<QString, QString> good = {{"surname", "Петров-Водкин"},
                                         {"name", "Анна 2"},
                                         {"patronymic", "Д'Артаньян"},
                                         {"login", "a.b@mail.ru"},
                                         {"password", "x"}};
    QCOMPARE(firstFailure(arm::client::registrationChecks(), good), QString());
    struct Case {
        QString field, text, message;
    } cases[] = {
        {"surname", "  ", "Не введена фамилия"},
        {"surname", "Ivanов", "В фамилии используются недопустимые символы"},
        {"name", "", "Не введено имя"},
        {"name", "Annа", "В имени используются недопустимые символы"},
        {"patronymic", "", "Не введено отчество"},
        {"patronymic", "Ивановичi", "В отчестве используются недопустимые символы"},
        {"login", " ", "Не введен логин (E-Mail)"},
        {"password", "", "Не введен пароль"},
        {"login", "nodot@mail", "Введенный логин не является электронным адресом почты"},
        {"login", "no-at.mail", "Введенный логин не является электронным адресом почты"},
        {"login", "dot.only@before", "Введенный логин не является электронным адресом почты"},
        {"login", "x@mail.ru>NOTIFY=NEVER",
         "Введенный логин не является электронным адресом почты"},
        {"login", " a.b@mail.ru ", QString()},  // trimmed
    };
    for (const auto& c : cases) {
        auto texts = good;
        texts[c.field] = c.text;
        QCOMPARE(firstFailure(arm::client::registrationChecks(), texts), c.message);
    }
    // Only the first failure is shown.
    QCOMPARE(firstFailure(arm::client::registrationChecks(), {{"surname", ""},
                                                              {"name", ""},
                                                              {"patronymic", ""},
                                                              {"login", "bad"},
                                                              {"password", ""}}),
             QString("Не введена фамилия"));
    QCOMPARE(arm::client::generalDataChecks().size(), std::size_t{7});
}

void AccountsTest::otherWindowsChecks() {
    const QMap<QString, QString> additional = {{"citizenship", "РФ"}, {"gender", "Мужской"},
                                               {"classStudy", "10"},  {"snils", "123-456-789 01"},
                                               {"seriesDoc", "4520"}, {"issued", "ОВД"},
                                               {"ovz", "Нет"}};
    QCOMPARE(firstFailure(additionalDataChecks(), additional), QString());
    // The checks are held by address, so the functions must return a reference to a list that
    // outlives this table. For the class of study 0 and 12 are refused and 11 passes. A СНИЛС of
    // hyphens alone counts as not entered. The mentor cases start from empty fields, and the last
    // one passes with four of its five still empty, so those fields may be left blank.
    struct Case {
        const std::vector<Check>* checks;
        QMap<QString, QString> base;
        QString field, text, message;
    } cases[] = {
        {&additionalDataChecks(), additional, "citizenship", "", "Не указано гражанство"},
        {&additionalDataChecks(), additional, "citizenship", "RF",
         "Поле гражданство содержит недопустимые символы"},
        {&additionalDataChecks(), additional, "gender", "",
         "Не выбрана гендерная принадлежность (пол)"},
        {&additionalDataChecks(), additional, "gender", "M",
         "Поле выбора пола содержатся недопустимые символы"},
        {&additionalDataChecks(), additional, "classStudy", "", "Не указан класс обучения"},
        {&additionalDataChecks(), additional, "classStudy", "10a",
         "Поле класс обучения содержит недопустимые символы"},
        {&additionalDataChecks(), additional, "snils", "---", "Не введен СНИЛС"},
        {&additionalDataChecks(), additional, "seriesDoc", "IV",
         "В поле серия документа используются недопустимые символы"},
        {&additionalDataChecks(), additional, "issued", "UFMS",
         "В поле организации выдавшей документ используются недопустимые символы"},
        {&additionalDataChecks(), additional, "ovz", "", "Не указано наличие ОВЗ"},
        {&additionalDataChecks(), additional, "ovz", "No",
         "Поле наличие ОВЗ содержит недопустимые символы"},
        {&classOfStudyChecks(),
         {{"classStudy", "10"}},
         "classStudy",
         "12",
         "Значение класса обучения выходит за допустимые пределы"},
        {&classOfStudyChecks(),
         {{"classStudy", "10"}},
         "classStudy",
         "0",
         "Значение класса обучения выходит за допустимые пределы"},
        {&classOfStudyChecks(),
         {{"classStudy", "10"}},
         "classStudy",
         "",
         "Не указан класс обучения"},
        {&classOfStudyChecks(), {{"classStudy", "10"}}, "classStudy", "11", ""},
        {&mentorChecks(),
         {{"surname", ""}, {"name", ""}, {"patronymic", ""}, {"placeOfwork", ""}, {"postWork", ""}},
         "postWork",
         "teacher",
         "В поле должности используются недопустимые символы"},
        {&mentorChecks(),
         {{"surname", ""}, {"name", ""}, {"patronymic", ""}, {"placeOfwork", ""}, {"postWork", ""}},
         "placeOfwork",
         "Школа",
         ""},
    };
    for (const auto& c : cases) {
        auto texts = c.base;
        texts[c.field] = c.text;
        // A pass comes back as a null QString while the table says ""; the two compare equal.
        QCOMPARE(firstFailure(*c.checks, texts), c.message);
    }
    // Class of participation: an integer from 1 to 11, not below the class of study (9 here).
    const auto participation = participationClassChecks([] { return 9; });
    // The class of study comes from the callback, fixed at 9. So 8 lies within 1 to 11 but is
    // refused as lower than 9, while 9 itself passes. 12 gets the message about the limits, and
    // the blank before "10" does no harm.
    const QList<QPair<QString, QString>> classes = {
        {"", "Некорректно задан класс участия"},
        {"десять", "Некорректно задан класс участия"},
        {"12", "Значение класса участия выходит за допустимые пределы"},
        {"8", "Класс участия не может быть меньше класса обучения"},
        {" 10", ""},
        {"9", ""}};
    for (const auto& [text, message] : classes)
        QCOMPARE(firstFailure(participation, {{"classPart", text}}), message);
    // Rule 4 and Rule 1.
    QVERIFY(isIntegerText("  -7") && isIntegerText("+11") && !isIntegerText("") &&
            !isIntegerText("1 1"));
    QVERIFY(checkCyr("abcЯ") && checkCyr("Ёлка-2 'x'"));
    // The straight apostrophe passes above, the curly one is refused here. An empty text fails
    // too, so a field that may stay blank needs a test for that before this one.
    QVERIFY(!checkCyr("Ёлка-2 ’") && !checkCyr("") && !checkCyr("é"));
    // Rule 5: cancel closes without checks.
    QVERIFY(mayClose(0, [] { return false; }));
    // With a non-zero result the failing check holds the window open; the same check didn't stop
    // the zero result above.
    QVERIFY(!mayClose(1, [] { return false; }));
}

void AccountsTest::liveMarking() {
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* save = new QPushButton(&form);
    auto* consent = new QCheckBox(&form);
    // A marked text disables the button under both rules, even with consent given. Under
    // FollowsConsent an unmarked text leaves the button to the check box, so an empty field with
    // consent enables it. Under EnabledUnlessEmpty the box has no say: "Я" enables the button
    // without consent, and an empty text disables it without being marked.
    struct Case {
        QString text;
        SaveRule rule;
        bool consent, marked, enabled;
    } cases[] = {
        {"Ivanов", SaveRule::FollowsConsent, true, false, true},
        {"Ивановi", SaveRule::FollowsConsent, true, true, false},
        {"Иванов", SaveRule::FollowsConsent, false, false, false},
        {"", SaveRule::FollowsConsent, true, false, true},
        {"", SaveRule::EnabledUnlessEmpty, false, false, false},
        {"Я", SaveRule::EnabledUnlessEmpty, false, false, true},
        {"Яz", SaveRule::EnabledUnlessEmpty, false, true, false},
    };
    // The same three widgets serve all the cases, so the table also shows that a state is undone:
    // the second case marks the field and disables the button, and the third has to clear the
    // mark. Nothing is connected to the edit here, so CheckSymbol is called by hand once the text
    // and the consent are set.
    for (const auto& c : cases) {
        consent->setChecked(c.consent);
        edit->setText(c.text);
        CheckSymbol(edit, save, c.rule, consent);
        QCOMPARE(isMarked(edit), c.marked);
        QCOMPARE(save->isEnabled(), c.enabled);
    }
}

void AccountsTest::capitalisation() {
    // Blanks and tabs at the ends go. The first letter is raised, and so is the one after the
    // first hyphen, but not the one after the second: "петрова-водкина-иванова" keeps its last
    // part small. The remaining letters are lowered in the Latin case and kept in the Cyrillic
    // one, so "IVANOV" gives "Ivanov" and "иВАНОВ" gives "ИВАНОВ". A hyphen with nothing after it
    // stays.
    const QList<QPair<QString, QString>> cases = {
        {"  ivanov-petrov ", "Ivanov-Petrov"},
        {"анна-мария", "Анна-Мария"},
        {"иВАНОВ", "ИВАНОВ"},
        {"петрова-водкина-иванова", "Петрова-Водкина-иванова"},
        {"сидоров-", "Сидоров-"},
        {"\tёжик", "Ёжик"},
        {"IVANOV", "Ivanov"}};
    for (const auto& [in, out] : cases) QCOMPARE(TDataForm::my_ucfirst(in), out);
}

void AccountsTest::registrationThroughTheWindow() {
    arm::test::SmtpServer smtp;
    ClientFixture f({}, [&](arm::server::Settings& s) { s.mail = smtp.settings(); });
    bool registered = false;
    onNextDialog([&](QDialog* d) {
        auto* form = qobject_cast<TFormRegistration*>(d);
        QVERIFY(form != nullptr);
        QCOMPARE(form->areaComboBox->currentText(), QString("Городской округ Заречье"));
        QCOMPARE(form->schoolComboBox->currentText(), QString("Гимназия № 5"));
        form->areaComboBox->setCurrentIndex(2);
        emit form->areaComboBox->activated(2);
        QCOMPARE(form->schoolComboBox->currentText(), QString("СОШ с. Берёзовка"));
        form->Editsurname->setText("смирнова");
        form->Editname->setText("Мария");
        form->Editpatronymic->setText("Олеговна");
        form->EditLogin->setText(" smirnova@demo.arm ");
        form->EditPassword->setText("Pass123");
        QVERIFY(!form->BitBtn1->isEnabled());  // no consent yet
        form->CheckBox1->setChecked(true);
        QVERIFY(form->BitBtn1->isEnabled());
        QCOMPARE(form->phoneText(), QString("(+7)          "));
        // Enter registers; every label and grey prompt reads whole.
        QVERIFY(form->BitBtn1->isDefault());
        for (QLabel* label : form->findChildren<QLabel*>())
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        for (QLineEdit* field : form->findChildren<QLineEdit*>())
            QVERIFY2(
                field->width() > field->fontMetrics().horizontalAdvance(field->placeholderText()),
                qPrintable(field->objectName()));
        onNextDialog([&](QDialog* code) {
            // The code from the mail the server sent to the login as typed.
            QCOMPARE(smtp.mails().back().envelope["to"],
                     nlohmann::json::array({"smirnova@demo.arm"}));
            FormCodeCheck->EditCode->setText(lastMail(smtp, "size=\"\\+2\">([0-9]{6})<"));
            code->accept();
        });
        QTest::keyClick(form->Editname, Qt::Key_Return);
        registered = true;
        form->BitBtn2->click();
    });
    MainForm->N38Click();
    QVERIFY(registered);
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QString("Регистрация участника \"Смирнова\" завершена."));
    QCOMPARE(shown[1].kind, MessageKind::Warning);
    QCOMPARE(
        shown[1].text,
        QString("Вам необходимо авторизоваться и установить класс обучения в \"Личных данных\"."));
    QCOMPARE(readLogins(), QStringList({"smirnova@demo.arm"}));
    QCOMPARE(DataForm->userID, 0);  // registration does not log in
    const auto row = f.server.database
                         .run(
                             "SELECT surname, areaID, schoolID, phone FROM gor_users WHERE "
                             "email='smirnova@demo.arm'")
                         .rows;
    QCOMPARE(row.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(std::get<std::string>(row[0][0])), QString("Смирнова"));
    QCOMPARE(std::get<std::int64_t>(row[0][2]), std::int64_t{102});
    QCOMPARE(std::get<std::string>(row[0][3]), std::string("(+7)          "));
    QCOMPARE(lastMail(smtp, "Ваш пароль: (.*)</font></B></P><p"), QString("Pass123"));
    f.login("smirnova@demo.arm", "Pass123");
    QVERIFY(DataForm->userID > 1207);
}

void AccountsTest::wrongCancelledAndTaken() {
    arm::test::SmtpServer smtp;
    ClientFixture f({}, [&](arm::server::Settings& s) { s.mail = smtp.settings(); });
    TFormRegistration form;
    form.show();
    form.Editsurname->setText("Смирнова");
    form.Editname->setText("Мария");
    form.Editpatronymic->setText("Олеговна");
    form.EditPassword->setText("Pass123");
    form.CheckBox1->setChecked(true);
    // A login that exists: refused before any mail.
    form.EditLogin->setText("sidorov@demo.arm");
    form.BitBtn1Click();
    QCOMPARE(
        f.messages().value(0).text,
        QString(
            "Такой логин уже существует в БД!\n\rПовторное использование логина не допустимо."));
    QVERIFY(smtp.mails().empty());
    // A cancelled code dialog: nothing is said or written.
    form.EditLogin->setText("smirnova@demo.arm");
    onNextDialog([](QDialog* d) { d->reject(); });
    form.BitBtn1Click();
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(smtp.mails().size(), std::size_t{1});
    // A wrong code: the error, nothing written; the field keeps the typed text.
    onNextDialog([](QDialog* d) {
        FormCodeCheck->EditCode->setText("000000");
        d->accept();
    });
    runGuarded([&] { form.BitBtn1Click(); });
    QCOMPARE(f.messages().value(0).text, QString("Неверный код подтверждения!"));
    QCOMPARE(
        std::get<std::int64_t>(
            f.server.database.run("SELECT count(*) FROM gor_users WHERE email='smirnova@demo.arm'")
                .rows[0][0]),
        std::int64_t{0});
    QCOMPARE(FormCodeCheck->EditCode->text(), QString("000000"));
    QVERIFY(!loginsFileExists());
    // The right code, with the phone typed through its mask: its digits are stored.
    form.EditPhone->setFocus();
    form.EditPhone->setCursorPosition(0);
    QTest::keyClicks(form.EditPhone, "9121234567");
    onNextDialog([&](QDialog* d) {
        FormCodeCheck->EditCode->setText(lastMail(smtp, "size=\"\\+2\">([0-9]{6})<"));
        d->accept();
    });
    form.BitBtn1Click();
    QCOMPARE(
        std::get<std::string>(
            f.server.database.run("SELECT phone FROM gor_users WHERE email='smirnova@demo.arm'")
                .rows.at(0)
                .at(0)),
        std::string("(+7)9121234567"));
}

void AccountsTest::recoveryAndChange() {
    arm::test::SmtpServer smtp;
    ClientFixture f({}, [&](arm::server::Settings& s) { s.mail = smtp.settings(); });
    // Queues the answer to the dialog, then opens it under runGuarded, since several of these
    // logins are meant to be refused. The login is copied into the handler.
    const auto recover = [](const QString& login) {
        onNextDialog([login](QDialog* d) {
            FormForgotPassword->ComboBox1->setEditText(login);
            d->accept();
        });
        runGuarded([] { MainForm->N5Click(); });
    };
    recover("  ");
    // messages() also empties the record. Without a call after each attempt, value(0) would give
    // the next comparison an old message. On an empty list it gives a default value, so a missing
    // message fails the comparison instead of crashing.
    QCOMPARE(f.messages().value(0).text, QString("Не введен логин "));
    recover("petrova.demo.arm");
    QCOMPARE(f.messages().value(0).text,
             QString("Введенный логин не является адресом электронной почты"));
    recover("nobody@demo.arm");
    QCOMPARE(f.messages().value(0).text,
             QString("Пользователь с логином nobody@demo.arm не найден в БД"));
    // The three refusals, for a blank login, a malformed one and an unknown one, all come before
    // any mail is sent.
    QVERIFY(smtp.mails().empty());
    recover("sidorov@demo.arm");  // blocked: reset and mailed, still cannot log in
    QCOMPARE(f.messages().value(0).text,
             QString("На электронную почту sidorov@demo.arm Вам отправлен пароль."));
    // The blank in front doesn't keep the account from being found, but the message repeats the
    // login as typed, hence its two spaces.
    recover(" petrova@demo.arm");
    QCOMPARE(f.messages().value(0).text,
             QString("На электронную почту  petrova@demo.arm Вам отправлен пароль."));
    const QString mailed = lastMail(smtp, "size=\"\\+2\">([A-Y]{8})<");
    // A pattern that found nothing would give an empty text, so this fails before the password is
    // used to log in.
    QCOMPARE(mailed.size(), 8);
    // The old password stops working once a new one has been mailed. A refused login leaves userID
    // at -1, not at the 0 of a client that hasn't logged in.
    runGuarded([&] { f.login("petrova@demo.arm", "Petrova2026"); });
    QCOMPARE(DataForm->userID, -1);
    // Throws away the message of the refused login, which would otherwise be the first one read
    // after the change of password.
    f.messages();
    f.login("petrova@demo.arm", mailed);
    QCOMPARE(DataForm->userID, 1205);
    // Change: empty refused; the trimmed text stored, the typed one mailed to LoginUser.
    const auto change = [](const QString& password) {
        onNextDialog([password](QDialog* d) {
            FormChangePassword->EditPassword->setText(password);
            d->accept();
        });
        runGuarded([] { MainForm->N4Click(); });
    };
    change("   ");
    QCOMPARE(f.messages().value(0).text, QString("Не введен новый пароль"));
    change("Новый пароль ");
    QCOMPARE(f.messages().value(0).text,
             QString("На электронную почту petrova@demo.arm Вам отправлен новый пароль."));
    // The pattern runs right up to the closing tag, so the blank at the end of the typed password
    // is captured as well.
    QCOMPARE(lastMail(smtp, "size=\"\\+2\">(.*)</font></B></P><p"), QString("Новый пароль "));
    // Logging in without that blank shows that the stored password was trimmed.
    f.login("petrova@demo.arm", "Новый пароль");
    QCOMPARE(DataForm->userID, 1205);
    // The dialog shows the password typed before.
    onNextDialog([](QDialog* d) { d->reject(); });
    MainForm->N4Click();
    // The dialog object is kept between openings, and rejecting it doesn't clear the field.
    QCOMPARE(FormChangePassword->EditPassword->text(), QString("Новый пароль "));
}

void AccountsTest::lookupBoxesOpenWithTheirRows() {
    ClientFixture f;
    TFormRegistration form;
    form.show();
    // Lets the form's pending show and layout events run before its boxes are opened.
    QApplication::processEvents();
    for (QComboBox* box : {form.areaComboBox, form.schoolComboBox}) {
        box->showPopup();
        QWidget* popup = box->view()->window();
        QVERIFY(popup->isVisible());
        const int rows = box->count();
        QVERIFY(rows >= 2);
        // The list must show its rows without scrolling: 3 rows of 20 pixels need a popup of at
        // least 60.
        QVERIFY2(popup->height() >= rows * box->view()->sizeHintForRow(0),
                 qPrintable(QString::number(popup->height())));
        // A click on the last row picks it.
        const QModelIndex last = box->model()->index(rows - 1, box->modelColumn());
        // visualRect gives coordinates of the viewport, so the click is sent there and not to the
        // view. The index uses the box's model column, the one its list displays.
        QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {},
                          box->view()->visualRect(last).center());
        QCOMPARE(box->currentIndex(), rows - 1);
        QVERIFY(!popup->isVisible());
    }
}

ARM_WINDOW_TEST(AccountsTest)

}  // namespace accounts_test
#include "accounts_test.moc"
