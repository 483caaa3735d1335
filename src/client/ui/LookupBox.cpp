#include "LookupBox.h"

#include "data/DatasetModel.h"

namespace arm::client {

LookupBox::LookupBox(Dataset& dataset, const QString& keyField, const QString& listField,
                     QWidget* parent)
    : QComboBox(parent),
      model_(new DatasetModel(dataset, {{keyField, ""}, {listField, ""}}, this)),
      keyField_(keyField) {
    setModel(model_);
    setModelColumn(1);
    setMaxVisibleItems(20);
}

void LookupBox::reload() {
    model_->reload();
}

int LookupBox::keyValue() const {
    const int row = currentIndex();
    return row < 0 ? 0 : model_->fieldValue(row, keyField_).toInt();
}

QVariant LookupBox::chosenField(const QString& field) const {
    const int row = currentIndex();
    return row < 0 ? QVariant() : model_->fieldValue(row, field);
}

void LookupBox::setKeyValue(int key) {
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->fieldValue(row, keyField_).toInt() == key) {
            setCurrentIndex(row);
            return;
        }
    }
    setCurrentIndex(-1);
}

}  // namespace arm::client
