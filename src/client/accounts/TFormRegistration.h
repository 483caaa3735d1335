#pragma once
// Registration of a new pupil, confirmed by a code mailed to the login address.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "ui/SchoolChoice.h"

namespace arm::client {

class TFormRegistration : public QDialog {
    Q_OBJECT
  public:
    explicit TFormRegistration(QWidget* parent = nullptr);
    ~TFormRegistration() override;

    void FormActivate();
    void areaComboBoxCloseUp();
    bool ExistsMail(const QString& login);
    bool checkParams();
    void BitBtn1Click();
    // The phone as stored: "(+7)" and ten places, a space for each one left empty.
    QString phoneText() const;
    int areaKey() const;
    int schoolKey() const;

    LookupBox* areaComboBox;
    LookupBox* schoolComboBox;
    QLineEdit* Editsurname;
    QLineEdit* Editname;
    QLineEdit* Editpatronymic;
    QLineEdit* EditLogin;
    QLineEdit* EditPassword;
    QLineEdit* EditPhone;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    SchoolChoice* schools_;
    bool activated_ = false;
};

}  // namespace arm::client
