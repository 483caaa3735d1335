#include "TFormChangePassword.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace arm::client {

TFormChangePassword* FormChangePassword = nullptr;

TFormChangePassword::TFormChangePassword(QWidget* parent) : QDialog(parent) {
    setObjectName("FormChangePassword");
    setWindowTitle("Установить новый пароль");
    setMinimumWidth(420);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName("EditPassword");
    EditPassword->setMaxLength(25);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setStyleSheet("lineedit-password-character: 42;");
    EditPassword->setToolTip("Введите Ваш новый пароль");
    EditPassword->setPlaceholderText("Введите Ваш новый  пароль");
    BitBtn1 = new QPushButton("Изменить пароль", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn1->setToolTip(
        "Изменить пароль в АИС и выслать на Ваш электронный адрес пароль.  Если Ваш "
        "логин не является E-Mail, то отправка письма не состоится");
    BitBtn2 = new QPushButton("Отмена", this);
    BitBtn2->setObjectName("BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Новый пароль:", this), EditPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TFormChangePassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditPassword->setFocus();
}

}  // namespace arm::client
