#include "TFormRegistration.h"
#include "ui/ModalDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "LoginsList.h"
#include "TFormCodeCheck.h"
#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/InputRules.h"
#include "ui/MessageBox.h"
#include "ui/PersonFields.h"

namespace arm::client {

TFormRegistration::TFormRegistration(QWidget* parent) : QDialog(parent) {
    setObjectName("FormRegistration");
    setWindowTitle("Регистрация в АИС нового участника");
    schools_ = new SchoolChoice(this);
    areaComboBox = schools_->areaComboBox;
    schoolComboBox = schools_->schoolComboBox;
    Editsurname = surnameField(this);
    Editname = nameField(this);
    Editpatronymic = patronymicField(this);
    EditLogin =
        textField(this, "EditLogin", 128, "Введите Ваш логин - адрес электронной почты (E-Mail)",
                  "Ваш логин - адрес электронной почты (E-Mail)");
    EditPassword = textField(this, "EditPassword", 25, "Введите Ваш пароль", "Введите Ваш пароль");
    showAsStars(EditPassword);
    EditPhone = phoneField(this);
    CheckBox1 = new QCheckBox("Согласен на обработку персональный данных", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setToolTip(
        "Если Вы согласны на обработку персональных данных и желаете продолжить "
        "регистрацию поставьте флажок");
    BitBtn1 = windowButton(this, "BitBtn1", "Зарегистрироваться",
                           "Отправить данные на сервер для регистрации");
    BitBtn1->setEnabled(false);
    BitBtn1->setDefault(true);  // Enter registers
    BitBtn2 = windowButton(this, "BitBtn2", "Закрыть", "Прекращение регистрации и закрытие формы");
    BitBtn2->setAutoDefault(false);

    // The live marking: login and password changes re-mark the patronymic.
    const auto mark = [this](QLineEdit* field) {
        CheckSymbol(field, BitBtn1, SaveRule::FollowsConsent, CheckBox1);
    };
    connect(Editsurname, &QLineEdit::textChanged, this, [this, mark] { mark(Editsurname); });
    connect(Editname, &QLineEdit::textChanged, this, [this, mark] { mark(Editname); });
    for (QLineEdit* e : {Editpatronymic, EditLogin, EditPassword})
        connect(e, &QLineEdit::textChanged, this, [this, mark] { mark(Editpatronymic); });
    connect(CheckBox1, &QCheckBox::toggled, BitBtn1, &QPushButton::setEnabled);
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    fitPrompts({Editsurname, Editname, Editpatronymic, EditLogin, EditPassword, EditPhone});
    auto* grid = fieldRows(this, {{"Муниципальное образование:", areaComboBox, true},
                                  {"Образовательная организация:", schoolComboBox, true},
                                  {"Фамилия:", Editsurname, true},
                                  {"Имя:", Editname, true},
                                  {"Отчество:", Editpatronymic, true},
                                  {"E-Mail (Логин):", EditLogin, true},
                                  {"Пароль:", EditPassword, true},
                                  {kPhoneLabel, EditPhone}});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(CheckBox1);
    layout->addLayout(requiredNote(this));
    layout->addLayout(buttons);
}

TFormRegistration::~TFormRegistration() = default;

void TFormRegistration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    areaComboBox->setFocus();
    if (!activated_) {
        // Set before the call, so the schools are opened once per window object, and a failed
        // attempt is not repeated at the next showing.
        activated_ = true;
        runGuarded([this] { FormActivate(); });
    }
}

void TFormRegistration::FormActivate() {
    schools_->open();
}

void TFormRegistration::areaComboBoxCloseUp() {
    schools_->selectFirstSchool();
}

int TFormRegistration::areaKey() const {
    return areaComboBox->keyValue();
}

int TFormRegistration::schoolKey() const {
    return schoolComboBox->keyValue();
}

QString TFormRegistration::phoneText() const {
    // The qualified name is needed: inside the class, phoneText alone means this member, which
    // takes no argument.
    return arm::client::phoneText(EditPhone);
}

bool TFormRegistration::ExistsMail(const QString& login) {
    Dataset& exists = DataForm->dataset("QExistsMail");
    // The dataset is shared and may still be open, so it is closed before the parameter changes,
    // and again at the end so that no old result stays behind.
    exists.close();
    exists.setParam("login", login);
    exists.open();
    const bool result = exists.asInteger("em") > 0;
    exists.close();
    return result;
}

bool TFormRegistration::checkParams() {
    // The keys must equal the field names used in registrationChecks, since an unknown name reads
    // as empty text. The order of messages comes from that list, not from this map.
    return arm::client::checkParams(registrationChecks(), {{"surname", Editsurname},
                                                           {"name", Editname},
                                                           {"patronymic", Editpatronymic},
                                                           {"login", EditLogin},
                                                           {"password", EditPassword}});
}

// The order matters: cheap local checks come first, and a login already in use is refused before a
// code is mailed. Each early return leaves the typed data in place for another try. Success does
// not close the window either.
void TFormRegistration::BitBtn1Click() {
    if (!checkParams()) return;
    const QString login = EditLogin->text();
    // Surrounding spaces are ignored for the lookup: " a@b " is searched as "a@b".
    if (ExistsMail(login.trimmed())) {
        MessageBox::error(
            "Такой логин уже существует в БД!\n\rПовторное использование логина не допустимо.");
        EditLogin->setFocus();
        return;
    }
    // The server draws the code, keeps its hash and mails it to the login as typed.
    if (!DataForm->operation("sendCode", {{"login", login.toStdString()}}).value("sent", false)) {
        MessageBox::error(
            "Не удалось отправить сообщение с кодом подтверждения. Попробуйте попытку "
            "регистрации позже.");
        return;
    }
    // Cancelling registers nothing; the next click on the register button requests a code again.
    if (execModal(*FormCodeCheck) != QDialog::Accepted) return;
    const QString surname = TDataForm::my_ucfirst(Editsurname->text());
    // A wrong code comes back as the error "Неверный код подтверждения!".
    DataForm->operation(
        "register", {{"areaID", areaKey()},
                     {"schoolID", schoolKey()},
                     {"surname", surname.toStdString()},
                     {"name", TDataForm::my_ucfirst(Editname->text()).toStdString()},
                     {"patronymic", TDataForm::my_ucfirst(Editpatronymic->text()).toStdString()},
                     {"phone", phoneText().toStdString()},
                     {"login", login.toStdString()},
                     {"password", EditPassword->text().toStdString()},
                     {"code", FormCodeCheck->EditCode->text().toStdString()}});
    MessageBox::information("Регистрация участника \"" + surname + "\" завершена.");
    // Written in the trimmed form, so the login boxes offer it without stray spaces.
    appendLoginInList(login.trimmed());
    MessageBox::warning(
        "Вам необходимо авторизоваться и установить класс обучения в \"Личных данных\".");
}

}  // namespace arm::client
