#include "SchoolChoice.h"

#include "TDataForm.h"
#include "ui/ErrorHandling.h"

namespace arm::client {

SchoolChoice::SchoolChoice(QWidget* parent) : QObject(parent) {
    areaComboBox = new LookupBox(DataForm->dataset("Qarea"), "id", "name", parent);
    areaComboBox->setObjectName("areaComboBox");
    areaComboBox->setToolTip("Выбор муниципального образования");
    schoolComboBox = new LookupBox(DataForm->dataset("QSchoolArea"), "id", "name", parent);
    schoolComboBox->setObjectName("schoolComboBox");
    schoolComboBox->setToolTip("Выбор Вашей образовательной организации (школы)");
    connect(areaComboBox, &QComboBox::activated, this,
            [this] { runGuarded([this] { selectFirstSchool(); }); });
}

SchoolChoice::~SchoolChoice() {
    if (DataForm == nullptr) return;
    DataForm->dataset("QSchoolArea").close();
    DataForm->dataset("Qarea").close();
}

void SchoolChoice::open(int areaID, int schoolID) {
    Dataset& areas = DataForm->dataset("Qarea");
    areas.close();
    areas.open();
    areaComboBox->reload();
    if (areaID > 0) {
        areaComboBox->setKeyValue(areaID);
    } else {
        areaComboBox->setCurrentIndex(areas.recordCount() > 0 ? 0 : -1);
    }
    openSchools(areaComboBox->keyValue() > 0 ? areaComboBox->keyValue() : areaID);
    if (schoolID > 0) schoolComboBox->setKeyValue(schoolID);
}

void SchoolChoice::selectFirstSchool() {
    openSchools(areaComboBox->keyValue());
}

void SchoolChoice::openSchools(int areaID) {
    Dataset& schools = DataForm->dataset("QSchoolArea");
    schools.close();
    schools.setParam("area_id", areaID);
    schools.open();
    schoolComboBox->reload();
    schoolComboBox->setCurrentIndex(schools.recordCount() > 0 ? 0 : -1);
}

}  // namespace arm::client
