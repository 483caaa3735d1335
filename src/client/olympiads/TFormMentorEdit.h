#pragma once
// A mentor of one application: type, names, place of work (typed or picked), post, phone, e-mail.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "ui/LookupBox.h"

namespace arm::client {

class TFormMentorEdit : public QDialog {
    Q_OBJECT
  public:
    explicit TFormMentorEdit(QWidget* parent = nullptr);

    void FormShow();
    bool checkParams();
    // OK closes only when the checks pass; cancel always closes.
    void done(int result) override;
    // The school picker: a school of the pupil's municipality as the place of work.
    void SpeedButton1Click();

    QLabel* Label2;
    LookupBox* DBLookupComboBox1;
    QLineEdit* Editsurname;
    QLineEdit* Editname;
    QLineEdit* Editpatronymic;
    QLineEdit* EditplaceOfwork;
    QToolButton* SpeedButton1;
    QLineEdit* EditpostWork;
    QLineEdit* EditPhone;
    QLineEdit* EditEmail;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;
};

// The school picker of the mentor dialog.
class TFormSchoolMO : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSchoolMO(QWidget* parent = nullptr);
    // The full name of the school the pupil selected; empty when he selected none.
    QString chosenSchool() const;
    QListWidget* ListBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

}  // namespace arm::client
