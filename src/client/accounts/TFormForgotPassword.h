#pragma once
// The password recovery dialog: the login whose password is to be mailed anew.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

namespace arm::client {

class TFormForgotPassword : public QDialog {
    Q_OBJECT
  public:
    explicit TFormForgotPassword(QWidget* parent = nullptr);
    QComboBox* ComboBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;
};

extern TFormForgotPassword* FormForgotPassword;

}  // namespace arm::client
