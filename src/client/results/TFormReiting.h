#pragma once
// The rating of the regional stage of one olympiad; the pupil's own row white on red.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "ui/DatasetGrid.h"
#include "ui/LookupBox.h"

namespace arm::client {

class TFormReiting : public QWidget {
    Q_OBJECT
  public:
    explicit TFormReiting(QWidget* parent = nullptr);
    ~TFormReiting() override;  // FormClose

    void FormCreate();
    // Fetches the rating of the chosen olympiad at the regional stage; nothing is cached.
    void reitingView();

    QLabel* Label1;
    LookupBox* DBLookupComboBox1;
    DatasetGrid* DBGrid1;
    QToolButton* SpeedButton1;
    QPushButton* BitBtn1;
};

extern TFormReiting* FormReiting;

}  // namespace arm::client
