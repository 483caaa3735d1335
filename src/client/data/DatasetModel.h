#pragma once
// A read-only Qt model over an open dataset, for grids and lookup boxes.
#include <QAbstractTableModel>
#include <QStringList>

#include "Dataset.h"

namespace arm::client {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // columns: the fields shown, in order, with their titles; empty: every field by its name.
    struct Column {
        QString field;
        QString title;
    };
    DatasetModel(Dataset& dataset, QList<Column> columns, QObject* parent = nullptr);

    // Call after the dataset was opened or closed again.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The value of a field (by name) in a row, e.g. the key of a lookup box.
    QVariant fieldValue(int row, const QString& field) const;

  private:
    Dataset& dataset_;
    QList<Column> columns_;
    QList<int> fieldIndexes_;
};

}  // namespace arm::client
