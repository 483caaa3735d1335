#pragma once
// A lookup box over a dataset: shows one field of its rows, and is read and set by another (the
// key). Its list opens with up to 20 rows that the mouse can pick.
#include <QComboBox>

namespace arm::client {

class Dataset;
class DatasetModel;

class LookupBox : public QComboBox {
    Q_OBJECT
  public:
    LookupBox(Dataset& dataset, const QString& keyField, const QString& listField,
              QWidget* parent = nullptr);

    // Call after the dataset was opened again.
    void reload();
    // The key of the chosen row; 0 when nothing is chosen.
    int keyValue() const;
    // Another field of the chosen row; null when nothing is chosen.
    QVariant chosenField(const QString& field) const;
    // Chooses the row with that key; nothing when no row has it.
    void setKeyValue(int key);

  private:
    DatasetModel* model_;
    QString keyField_;
};

}  // namespace arm::client
