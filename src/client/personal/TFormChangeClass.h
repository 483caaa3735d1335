#pragma once
// The class of study in the personal data and in this year's applications, set for both at once.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace arm::client {

class TFormChangeClass : public QDialog {
    Q_OBJECT
  public:
    explicit TFormChangeClass(QWidget* parent = nullptr);

    bool checkParams();
    // OK closes only when the checks pass; cancel always closes.
    void done(int result) override;

    QLabel* classStudy;
    QLabel* classStudyApp;
    QComboBox* ComboBoxclassStudy;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

}  // namespace arm::client
