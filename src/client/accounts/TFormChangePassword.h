#pragma once
#include <QDialog>

namespace arm::client {

class TFormChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormChangePassword(QWidget* parent = nullptr);
};

extern TFormChangePassword* FormChangePassword;

}  // namespace arm::client
