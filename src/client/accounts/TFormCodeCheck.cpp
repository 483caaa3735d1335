/*
 * Asks for the code sent by e-mail and leaves the comparison to others: the registration window
 * reads EditCode after acceptance and passes it to the server.
 */
#include "TFormCodeCheck.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/DialogParts.h"

namespace arm::client {

// Null until assigned elsewhere; the registration window dereferences it, so it must be set before
// anyone registers.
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
    // Input beyond six characters is cut off; shorter or empty input is not refused here.
    EditCode->setMaxLength(6);
    BitBtn1 = closingButton(this, "BitBtn1", "Подтвердить", "", true);
    BitBtn2 = closingButton(this, "BitBtn2", "Отмена", "", false);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Код подтверждения", this), EditCode);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addLayout(form);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

void TFormCodeCheck::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The field is focused but not cleared, so an earlier code is still there when the dialog
    // opens again.
    EditCode->setFocus();  // FormActivate
}

}  // namespace arm::client
