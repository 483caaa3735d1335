#include "SchoolChoice.h"

#include "data/TDataForm.h"
#include "ui/ErrorHandling.h"

namespace arm::client {

SchoolChoice::SchoolChoice(QWidget* parent) : QObject(parent) {
    areaComboBox = new LookupBox(DataForm->dataset("Qarea"), "id", "name", parent);
    areaComboBox->setObjectName("areaComboBox");
    areaComboBox->setToolTip("Выбор муниципального образования");
    schoolComboBox = new LookupBox(DataForm->dataset("QSchoolArea"), "id", "name", parent);
    schoolComboBox->setObjectName("schoolComboBox");
    schoolComboBox->setToolTip("Выбор Вашей образовательной организации (школы)");
    connect(areaComboBox, &QComboBox::activated, this, [this] {
        chosen_ = true;
        runGuarded([this] { selectFirstSchool(); });
    });
    connect(schoolComboBox, &QComboBox::activated, this, [this] { chosen_ = true; });
}

SchoolChoice::~SchoolChoice() {
    if (DataForm == nullptr) return;
    DataForm->dataset("QSchoolArea").close();
    DataForm->dataset("Qarea").close();
}

void SchoolChoice::open(int areaID, int schoolID) {
    storedArea_ = areaID;
    storedSchool_ = schoolID;
    chosen_ = false;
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
    if (schoolID <= 0) return;
    schoolComboBox->setKeyValue(schoolID);
    if (schoolComboBox->keyValue() != 0) return;
    Dataset& name = DataForm->dataset("schoolName");
    name.close();
    name.setParam("id", schoolID);
    name.open();
    schoolComboBox->setPlaceholderText(name.asString("name"));
    name.close();
}

int SchoolChoice::areaKey() const {
    return !chosen_ && areaComboBox->keyValue() == 0 ? storedArea_ : areaComboBox->keyValue();
}

int SchoolChoice::schoolKey() const {
    return !chosen_ && schoolComboBox->keyValue() == 0 ? storedSchool_ : schoolComboBox->keyValue();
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
    schoolComboBox->setPlaceholderText({});
    schoolComboBox->setCurrentIndex(schools.recordCount() > 0 ? 0 : -1);
}

}  // namespace arm::client
