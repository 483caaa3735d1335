#include "TFormForgotPassword.h"

namespace arm::client {

TFormForgotPassword* FormForgotPassword = nullptr;

TFormForgotPassword::TFormForgotPassword(QWidget* parent) : QDialog(parent) {
    setObjectName("FormForgotPassword");
    setWindowTitle("Восстановление пароля");
}

}  // namespace arm::client
