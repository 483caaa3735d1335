#pragma once
// The pupil's general data: municipality, school, names and mobile number; the login is shown.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/SchoolChoice.h"

namespace arm::client {

class TFormGeneralData : public QDialog {
    Q_OBJECT
  public:
    explicit TFormGeneralData(QWidget* parent = nullptr);

    // The stored surname, name and patronymic, each marked as it is set (live marking).
    void showNames(const QString& surname, const QString& name, const QString& patronymic);
    bool checkParams();
    // OK closes only when the checks pass; cancel always closes.
    void done(int result) override;

    SchoolChoice* schools;
    LookupBox* areaComboBox;
    LookupBox* schoolComboBox;
    QLineEdit* Editsurname;
    QLineEdit* Editname;
    QLineEdit* Editpatronymic;
    QLabel* LabelEmail;
    QLineEdit* EditPhone;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  private:
    void mark(QLineEdit* field);
};

}  // namespace arm::client
