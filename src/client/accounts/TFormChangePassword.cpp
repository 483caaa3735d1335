#include "TFormChangePassword.h"

namespace arm::client {

TFormChangePassword* FormChangePassword = nullptr;

TFormChangePassword::TFormChangePassword(QWidget* parent) : QDialog(parent) {
    setObjectName("FormChangePassword");
    setWindowTitle("Изменение пароля");
}

}  // namespace arm::client
