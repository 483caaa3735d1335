/*
 * Builds a dialog that asks for a new password and does nothing with it: whoever runs the dialog
 * reads EditPassword after it closes. Widgets are children of the dialog and are freed with it.
 */
#include "TFormChangePassword.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/DialogParts.h"

namespace arm::client {

// Null until assigned elsewhere; the constructor does not set it.
TFormChangePassword* FormChangePassword = nullptr;

TFormChangePassword::TFormChangePassword(QWidget* parent) : QDialog(parent) {
    setObjectName("FormChangePassword");
    setWindowTitle("Установить новый пароль");
    setMinimumWidth(420);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName("EditPassword");
    // The same limit of 25 as in the login and registration windows, so a password set here can be
    // typed there.
    EditPassword->setMaxLength(25);
    showAsStars(EditPassword);
    EditPassword->setToolTip("Введите Ваш новый пароль");
    EditPassword->setPlaceholderText("Введите Ваш новый  пароль");
    BitBtn1 =
        closingButton(this, "BitBtn1", "Изменить пароль",
                      "Изменить пароль в АИС и выслать на Ваш электронный адрес пароль.  Если "
                      "Ваш логин не является E-Mail, то отправка письма не состоится",
                      true);
    BitBtn2 = closingButton(this, "BitBtn2", "Отмена", "", false);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Новый пароль:", this), EditPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

void TFormChangePassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus is set on every showing, since the dialog object may be shown repeatedly.
    EditPassword->setFocus();
}

}  // namespace arm::client
