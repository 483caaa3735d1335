#include "TFormCheckauthorization.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "LoginsList.h"

namespace arm::client {

TFormCheckauthorization* FormCheckauthorization = nullptr;

TFormCheckauthorization::TFormCheckauthorization(QWidget* parent) : QDialog(parent) {
    setObjectName("FormCheckauthorization");
    setWindowTitle("Авторизация (Вход в кабинет)");
    setMinimumWidth(460);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->lineEdit()->setMaxLength(128);
    ComboBox1->lineEdit()->setPlaceholderText("Поля для ввода (выбора) логина");

    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->setMaxLength(25);
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setStyleSheet("lineedit-password-character: 42;");  // shown as "*"
    Edit2->setToolTip("Поле для ввода пароля");
    Edit2->setPlaceholderText("Поле для ввода Вашего пароля");

    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn1->setToolTip("Вход в кабинет");
    BitBtn2 = new QPushButton("Отмена", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setToolTip("Отмена");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(new QLabel("Логин (E-Mail):", this), ComboBox1);
    form->addRow(new QLabel("Пароль:", this), Edit2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TFormCheckauthorization::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormCheckauthorization::FormShow() {
    Edit2->clear();
    ComboBox1->setFocus();
    loadLoginsInto(ComboBox1);
}

void TFormCheckauthorization::addLogin(const QString& login) {
    addLoginTo(ComboBox1, login);
}

QStringList TFormCheckauthorization::loginList() const {
    return loginsOf(ComboBox1);
}

}  // namespace arm::client
