#include "TFormCodeCheck.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace arm::client {

TFormCodeCheck* FormCodeCheck = nullptr;

TFormCodeCheck::TFormCodeCheck(QWidget* parent) : QDialog(parent) {
    setObjectName("FormCodeCheck");
    setWindowTitle("Код подтверждения:");
    auto* notice =
        new QLabel("На электронный адрес Вам выслан код\nподтверждения. Введите его.", this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet("color: blue; font-weight: bold; font-size: 16px;");
    EditCode = new QLineEdit(this);
    EditCode->setObjectName("EditCode");
    EditCode->setMaxLength(6);
    BitBtn1 = new QPushButton("Подтвердить", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Отмена", this);
    BitBtn2->setObjectName("BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Код подтверждения", this), EditCode);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TFormCodeCheck::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditCode->setFocus();  // FormActivate
}

}  // namespace arm::client
