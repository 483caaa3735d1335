#pragma once
// The class of participation of each application of the current period, changed in a dialog.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "ui/DatasetGrid.h"

namespace arm::client {

class TFormSetClassPart : public QWidget {
    Q_OBJECT
  public:
    explicit TFormSetClassPart(QWidget* parent = nullptr);
    ~TFormSetClassPart() override;  // FormClose

    void readData();
    // Changes the current row (also the grid's double click).
    void BitBtn1Click();

    QLabel* Panel2;
    DatasetGrid* DBGrid1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

extern TFormSetClassPart* FormSetClassPart;

class TFormEditClassPart : public QDialog {
    Q_OBJECT
  public:
    // classOfStudy: the pupil's class of study, the lowest class he may compete in.
    TFormEditClassPart(int classOfStudy, QWidget* parent = nullptr);
    bool checkParams();
    void done(int result) override;

    QLabel* LabelNameEdu;
    QComboBox* ComboBoxclassStudy;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    int classOfStudy_;
};

}  // namespace arm::client
