#include "TFormForgotPassword.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "LoginsList.h"

namespace arm::client {

TFormForgotPassword* FormForgotPassword = nullptr;

TFormForgotPassword::TFormForgotPassword(QWidget* parent) : QDialog(parent) {
    setObjectName("FormForgotPassword");
    setWindowTitle("Восстановление пароля");
    setMinimumWidth(460);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->lineEdit()->setMaxLength(128);
    ComboBox1->lineEdit()->setPlaceholderText("Поля для ввода (выбора) логина");
    ComboBox1->setToolTip(
        "Пароль Вам будет выслан на электронную почту. Если Ваш логин не является "
        "E-Mail, то обратитесь к школьному координатору");
    BitBtn1 = new QPushButton("Восстановить", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn1->setToolTip(
        "Выслать на Ваш электронный адрес пароль.  Если Ваш логин не является "
        "E-Mail, то обратитесь к школьному координатору");
    BitBtn2 = new QPushButton("Отмена", this);
    BitBtn2->setObjectName("BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Логин (E-Mail):", this), ComboBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TFormForgotPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ComboBox1->setFocus();
    loadLoginsInto(ComboBox1);
}

}  // namespace arm::client
