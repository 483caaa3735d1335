#pragma once
// Every participation of the pupil across the periods; victories white on red.
#include <QPushButton>
#include <QWidget>

#include "ui/DatasetGrid.h"

namespace arm::client {

class TFormHistoty : public QWidget {
    Q_OBJECT
  public:
    explicit TFormHistoty(QWidget* parent = nullptr);
    ~TFormHistoty() override;  // FormClose

    void FormCreate();
    // The status ids that count as a victory: 5, 6, 7, 10, 11, 12.
    static bool checkVictory(int element);

    DatasetGrid* DBGrid1;
    QPushButton* BitBtn1;
};

extern TFormHistoty* FormHistoty;

}  // namespace arm::client
