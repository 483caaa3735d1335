#pragma once
// The mentors named for the applications of the current period; each row is edited in a dialog.
#include <QPushButton>
#include <QWidget>

#include "ui/DatasetGrid.h"

namespace arm::client {

class TFormMentor : public QWidget {
    Q_OBJECT
  public:
    explicit TFormMentor(QWidget* parent = nullptr);
    ~TFormMentor() override;  // FormClose

    void readData();
    // Edits the current row (also the grid's double click).
    void BitBtn1Click();

    DatasetGrid* DBGrid1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
};

extern TFormMentor* FormMentor;

}  // namespace arm::client
