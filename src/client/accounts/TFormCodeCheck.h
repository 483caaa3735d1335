#pragma once
// The confirmation-code dialog of the registration; its field keeps what was typed.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace arm::client {

class TFormCodeCheck : public QDialog {
    Q_OBJECT
  public:
    explicit TFormCodeCheck(QWidget* parent = nullptr);
    QLineEdit* EditCode;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;
};

extern TFormCodeCheck* FormCodeCheck;

}  // namespace arm::client
