#pragma once
// The pupil's additional data that the olympiads need: citizenship, gender, class, birthday,
// SNILS, INN, identity document and limited health abilities.
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "ui/LookupBox.h"

namespace arm::client {

class TFormGeneralDataAppend : public QDialog {
    Q_OBJECT
  public:
    explicit TFormGeneralDataAppend(QWidget* parent = nullptr);

    void FormShow();
    bool checkParams();
    // OK closes only when the checks pass; cancel always closes.
    void done(int result) override;
    // The SNILS as stored: the mask's text with "-" and the space, empty places as spaces.
    QString snilsText() const;

    QLineEdit* Editcitizenship;
    QComboBox* ComboBoxgender;
    QComboBox* ComboBoxclassStudy;
    QDateEdit* Datebirthday;
    QLineEdit* MaskEditsnils;
    QLineEdit* Editinn;
    LookupBox* ComboBoxTypeDoc;
    QLineEdit* EditseriesDoc;
    QLineEdit* EditnumberDoc;
    QDateEdit* DateissuedData;
    QLineEdit* Editissued;
    QComboBox* ComboBoxovz;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;
};

// The date a missing value reads as, shown as such by the date pickers: 30 December 1899.
QDate dateZero();

}  // namespace arm::client
