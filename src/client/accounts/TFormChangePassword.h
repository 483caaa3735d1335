#pragma once
// The password change dialog; the field keeps its text from one use to the next.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace arm::client {

class TFormChangePassword : public QDialog {
    Q_OBJECT
  public:
    explicit TFormChangePassword(QWidget* parent = nullptr);
    QLineEdit* EditPassword;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;
};

extern TFormChangePassword* FormChangePassword;

}  // namespace arm::client
