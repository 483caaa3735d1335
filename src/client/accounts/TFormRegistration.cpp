#include "TFormRegistration.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "InputRules.h"
#include "LoginsList.h"
#include "TFormCodeCheck.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"
#include "data/DatasetModel.h"
#include "data/TDataForm.h"

namespace arm::client {

TFormRegistration::TFormRegistration(QWidget* parent) : QDialog(parent) {
    setObjectName("FormRegistration");
    setWindowTitle("Регистрация в АИС нового участника");
    const QString surnameHint =
        "Введите свою фамилию на кириллице (русской раскладке клавиатуры). "
        "Латиница и цифры не допустимы. Разрешено использование дефиса";
    areaComboBox = new QComboBox(this);
    areaComboBox->setObjectName("areaComboBox");
    areaComboBox->setMaxVisibleItems(20);
    areaComboBox->setToolTip("Выбор муниципального образования");
    areas_ = new DatasetModel(DataForm->dataset("Qarea"), {{"id", ""}, {"name", ""}}, this);
    areaComboBox->setModel(areas_);
    areaComboBox->setModelColumn(1);
    schoolComboBox = new QComboBox(this);
    schoolComboBox->setObjectName("schoolComboBox");
    schoolComboBox->setMaxVisibleItems(20);
    schoolComboBox->setToolTip("Выбор Вашей образовательной организации (школы)");
    schools_ = new DatasetModel(DataForm->dataset("QSchoolArea"), {{"id", ""}, {"name", ""}}, this);
    schoolComboBox->setModel(schools_);
    schoolComboBox->setModelColumn(1);
    const auto edit = [this](const char* name, int length, const QString& hint,
                             const QString& prompt) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(length);
        e->setToolTip(hint);
        e->setPlaceholderText(prompt);
        return e;
    };
    Editsurname = edit("Editsurname", 64, surnameHint,
                       "Введите свою фамилию на кириллице - русской раскладке клавиатуры");
    Editname =
        edit("Editname", 64,
             "Введите своё имя на кириллице - русской раскладке клавиатуры. Латиница и цифры не "
             "допустимы. Разрешено использование дефиса",
             "Введите своё имя на кириллице - русской раскладке клавиатуры");
    Editpatronymic = edit("Editpatronymic", 64, surnameHint,
                          "Введите своё отчество на кириллице - русской раскладке клавиатуры");
    EditLogin = edit("EditLogin", 128, "Введите Ваш логин - адрес электронной почты (E-Mail)",
                     "Ваш логин - адрес электронной почты (E-Mail)");
    EditPassword = edit("EditPassword", 25, "Введите Ваш пароль", "Введите Ваш пароль");
    showAsStars(EditPassword);
    EditPhone = edit("EditPhone", 14, "Введите номер телефона (10 последних цифр номера телефона)",
                     "10 последних цифр номера телефона");
    EditPhone->setInputMask("(+7)0000000000;_");
    CheckBox1 = new QCheckBox("Согласен на обработку персональный данных", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setToolTip(
        "Если Вы согласны на обработку персональных данных и желаете продолжить "
        "регистрацию поставьте флажок");
    BitBtn1 = new QPushButton("Зарегистрироваться", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setToolTip("Отправить данные на сервер для регистрации");
    BitBtn1->setEnabled(false);
    BitBtn1->setDefault(true);  // Enter registers
    BitBtn2 = new QPushButton("Закрыть", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setToolTip("Прекращение регистрации и закрытие формы");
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
    connect(areaComboBox, &QComboBox::activated, this,
            [this] { runGuarded([this] { areaComboBoxCloseUp(); }); });
    connect(EditPhone, &QLineEdit::editingFinished, this, [this] {
        const QString digits = phoneText().mid(4).trimmed();
        if (!digits.isEmpty() && digits.size() < 10) {
            MessageBox::error("Номер телефона введен не полностью");
            EditPhone->setFocus();
        }
    });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The fields take the room: wide enough for the longest grey prompt to read whole.
    int promptWidth = 0;
    for (QLineEdit* e : {Editsurname, Editname, Editpatronymic, EditLogin, EditPassword, EditPhone})
        promptWidth = std::max(promptWidth, e->fontMetrics().horizontalAdvance(e->placeholderText()));
    for (QLineEdit* e : {Editsurname, Editname, Editpatronymic, EditLogin, EditPassword, EditPhone})
        e->setMinimumWidth(promptWidth + 24);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    const auto row = [&](int r, const QString& label, QWidget* field, bool required) {
        grid->addWidget(new QLabel(label, this), r, 0);
        grid->addWidget(field, r, 1);
        if (required) {
            auto* star = new QLabel("*", this);
            star->setStyleSheet("color: red; font-weight: bold;");
            grid->addWidget(star, r, 2);
        }
    };
    row(0, "Муниципальное образование:", areaComboBox, true);
    row(1, "Образовательная организация:", schoolComboBox, true);
    row(2, "Фамилия:", Editsurname, true);
    row(3, "Имя:", Editname, true);
    row(4, "Отчество:", Editpatronymic, true);
    row(5, "E-Mail (Логин):", EditLogin, true);
    row(6, "Пароль:", EditPassword, true);
    row(7,
        "№ сотового телефона (На выбор:\nличный, родителей, законных представителей):", EditPhone,
        false);
    auto* note = new QHBoxLayout;
    auto* star = new QLabel("*", this);
    star->setStyleSheet("color: red; font-weight: bold;");
    note->addWidget(new QLabel("Примечание: Символом ", this));
    note->addWidget(star);
    note->addWidget(new QLabel("Обозначены обязательные для ввода поля", this));
    note->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(CheckBox1);
    layout->addLayout(note);
    layout->addLayout(buttons);
}

TFormRegistration::~TFormRegistration() {
    // FormDeactivate: both lists are shared with the personal-data window.
    if (DataForm == nullptr) return;
    DataForm->dataset("QSchoolArea").close();
    DataForm->dataset("Qarea").close();
}

void TFormRegistration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    areaComboBox->setFocus();
    if (!activated_) {
        activated_ = true;
        runGuarded([this] { FormActivate(); });
    }
}

void TFormRegistration::FormActivate() {
    Dataset& areas = DataForm->dataset("Qarea");
    areas.close();
    areas.open();
    areas_->reload();
    areaComboBox->setCurrentIndex(areas.recordCount() > 0 ? 0 : -1);
    selectFirstSchool();
}

void TFormRegistration::areaComboBoxCloseUp() {
    selectFirstSchool();
}

void TFormRegistration::selectFirstSchool() {
    Dataset& schools = DataForm->dataset("QSchoolArea");
    schools.close();
    schools.setParam("area_id", areaKey());
    schools.open();
    schools_->reload();
    schoolComboBox->setCurrentIndex(schools.recordCount() > 0 ? 0 : -1);
}

int TFormRegistration::areaKey() const {
    const int row = areaComboBox->currentIndex();
    return row < 0 ? 0 : areas_->fieldValue(row, "id").toInt();
}

int TFormRegistration::schoolKey() const {
    const int row = schoolComboBox->currentIndex();
    return row < 0 ? 0 : schools_->fieldValue(row, "id").toInt();
}

QString TFormRegistration::phoneText() const {
    QString digits;
    for (QChar c : EditPhone->text().mid(4))
        if (c.isDigit()) digits += c;
    return "(+7)" + digits.leftJustified(10, ' ');
}

bool TFormRegistration::ExistsMail(const QString& login) {
    Dataset& exists = DataForm->dataset("QExistsMail");
    exists.close();
    exists.setParam("login", login);
    exists.open();
    const bool result = exists.asInteger("em") > 0;
    exists.close();
    return result;
}

bool TFormRegistration::checkParams() {
    return arm::client::checkParams(registrationChecks(), {{"surname", Editsurname},
                                                           {"name", Editname},
                                                           {"patronymic", Editpatronymic},
                                                           {"login", EditLogin},
                                                           {"password", EditPassword}});
}

void TFormRegistration::BitBtn1Click() {
    if (!checkParams()) return;
    const QString login = EditLogin->text();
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
    if (FormCodeCheck->exec() != QDialog::Accepted) return;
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
    appendLoginInList(login.trimmed());
    MessageBox::warning(
        "Вам необходимо авторизоваться и установить класс обучения в \"Личных данных\".");
}

}  // namespace arm::client
