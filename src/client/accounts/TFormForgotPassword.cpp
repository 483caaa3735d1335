/*
 * Asks for the login whose password is to be recovered, offering those from the local file. No
 * request is sent from here; the code that runs the dialog reads ComboBox1 after it closes.
 */
#include "TFormForgotPassword.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "LoginsList.h"
#include "ui/DialogParts.h"

namespace arm::client {

// Null until assigned elsewhere; the constructor does not set it.
TFormForgotPassword* FormForgotPassword = nullptr;

TFormForgotPassword::TFormForgotPassword(QWidget* parent) : QDialog(parent) {
    setObjectName("FormForgotPassword");
    setWindowTitle("Восстановление пароля");
    setMinimumWidth(460);
    // The box comes from the same function as in the login dialog, so length limit and prompt
    // agree.
    ComboBox1 = makeLoginBox(this);
    ComboBox1->setToolTip(
        "Пароль Вам будет выслан на электронную почту. Если Ваш логин не является E-Mail, то "
        "обратитесь к школьному координатору");
    BitBtn1 = closingButton(this, "BitBtn1", "Восстановить",
                            "Выслать на Ваш электронный адрес пароль.  Если Ваш логин не является "
                            "E-Mail, то обратитесь к школьному координатору",
                            true);
    BitBtn2 = closingButton(this, "BitBtn2", "Отмена", "", false);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Логин (E-Mail):", this), ComboBox1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

void TFormForgotPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ComboBox1->setFocus();
    // Reloaded on every showing, so logins added to the file since the last one appear; typed text
    // is kept.
    loadLoginsInto(ComboBox1);
}

}  // namespace arm::client
