#include "TFormCodeCheck.h"

namespace arm::client {

TFormCodeCheck* FormCodeCheck = nullptr;

TFormCodeCheck::TFormCodeCheck(QWidget* parent) : QDialog(parent) {
    setObjectName("FormCodeCheck");
    setWindowTitle("Подтверждение регистрации");
}

}  // namespace arm::client
