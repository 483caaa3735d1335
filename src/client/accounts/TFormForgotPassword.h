#pragma once
#include <QDialog>

namespace arm::client {

class TFormForgotPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormForgotPassword(QWidget* parent = nullptr);
};

extern TFormForgotPassword* FormForgotPassword;

}  // namespace arm::client
