#pragma once
// The municipality and school boxes of the pupil's data (registration, general data): choosing
// a municipality, even the same one again, resets the school to its first school by name.
#include <QObject>

#include "LookupBox.h"

namespace arm::client {

class SchoolChoice : public QObject {
    Q_OBJECT
  public:
    explicit SchoolChoice(QWidget* parent);
    ~SchoolChoice() override;  // both lists are closed

    // Opens the municipalities and selects one (0: the first), then its schools and the school.
    // A stored choice the lists no longer offer (a school closed since) shows by its name and
    // stays the pupil's until he chooses another.
    void open(int areaID = 0, int schoolID = 0);
    // After the municipality's drop-down closed (areaComboBoxCloseUp).
    void selectFirstSchool();

    // The keys to store: the chosen rows, or the stored ones while nothing else was chosen.
    int areaKey() const;
    int schoolKey() const;

    LookupBox* areaComboBox;
    LookupBox* schoolComboBox;

  private:
    void openSchools(int areaID);
    int storedArea_ = 0, storedSchool_ = 0;
    bool chosen_ = false;
};

}  // namespace arm::client
