#include "DatasetModel.h"

namespace arm::client {

DatasetModel::DatasetModel(Dataset& dataset, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)) {
    reload();
}

void DatasetModel::reload() {
    beginResetModel();
    fieldIndexes_.clear();
    if (dataset_.active()) {
        if (columns_.isEmpty()) {
            for (const auto& f : dataset_.fields()) {
                fieldIndexes_.append(dataset_.fieldIndex(f.name));
            }
        } else {
            for (const auto& c : columns_) fieldIndexes_.append(dataset_.fieldIndex(c.field));
        }
    }
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !dataset_.active() ? 0 : dataset_.recordCount();
}

// The declared columns exist before the dataset is first opened: a lookup box's list (its
// model column) is set up against them when the window is made.
int DatasetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(columns_.isEmpty() ? fieldIndexes_.size() : columns_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return dataset_.value(index.row(), fieldIndexes_.value(index.column(), -1));
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    const int field = fieldIndexes_.value(section, -1);
    const QVariant name = field >= 0 ? dataset_.fields()[field].name : QVariant();
    // A column without a title (a technical one) is named by its field for a screen reader.
    if (role == Qt::AccessibleTextRole) {
        const QVariant title = headerData(section, orientation, Qt::DisplayRole);
        return title.toString().isEmpty() ? name : title;
    }
    if (role != Qt::DisplayRole) return {};
    if (!columns_.isEmpty()) return columns_.value(section).title;
    return name;
}

QVariant DatasetModel::fieldValue(int row, const QString& field) const {
    if (!dataset_.active()) return {};
    return dataset_.value(row, dataset_.fieldIndex(field));
}

}  // namespace arm::client
