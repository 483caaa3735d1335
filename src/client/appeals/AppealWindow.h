#pragma once
// What the three appeal windows share: the blue notice, the olympiad list over an olympiad
// dataset of their own (closing one window leaves the others' lists as they are), and the two
// admission rules, asked of the server each time.
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "data/Dataset.h"
#include "ui/LookupBox.h"

namespace arm::client {

class AppealWindow : public QWidget {
    Q_OBJECT
  public:
    AppealWindow(const char* name, const QString& caption, QSize clientSize, const QString& notice,
                 QWidget* parent);

    // The pupil took part in the regional stage of the chosen olympiad this period.
    bool checkRegion();
    // The pupil has already lodged an appeal for the chosen olympiad this period.
    bool checkAppeal();

    Dataset* appealEdu;
    QLabel* Label2;  // the notice
    QLabel* Label1;
    LookupBox* DBLookupComboBox1;

  protected:
    // Opens the pupil's olympiads and chooses the first (none: the key stays 0).
    void openOlympiads();
    // The chosen olympiad's id; 0 when the list is empty.
    int olympiad() const { return DBLookupComboBox1->keyValue(); }
    QVBoxLayout* layout_;

  private:
    bool counted(const char* dataset, const char* field);
};

}  // namespace arm::client
