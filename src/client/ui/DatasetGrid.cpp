#include "DatasetGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace arm::client {
namespace {

QList<DatasetModel::Column> modelColumns(const QList<DatasetGrid::Column>& columns) {
    QList<DatasetModel::Column> out;
    for (const auto& c : columns) out.append({c.field, c.title});
    return out;
}

}  // namespace

DatasetGrid::DatasetGrid(Dataset& dataset, const QList<Column>& columns, QWidget* parent)
    : QTableView(parent), model_(new DatasetModel(dataset, modelColumns(columns), this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);  // the arrows move in the grid, Tab moves on to the next control
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setStretchLastSection(true);
    // A column is never narrower than its title.
    const QFontMetrics titles(bold);
    for (const auto& c : columns)
        widths_.append(std::max(c.width, titles.horizontalAdvance(c.title) + 16));
    for (int i = 0; i < widths_.size(); ++i) setColumnWidth(i, widths_[i]);
    connect(this, &QTableView::clicked, this, &DatasetGrid::CellClick);
    connect(this, &QTableView::doubleClicked, this, &DatasetGrid::DoubleClick);
}

void DatasetGrid::reload() {
    model_->reload();
    fitColumns();
    if (model_->rowCount() > 0) selectRow(0);
}

void DatasetGrid::fitColumns() {
    // Each column as wide as its cells need, never narrower than its window gives it nor, while
    // the grid has room, wider than three fifths of it; the last one takes what is left.
    const int room = viewport()->width();
    for (int i = 0; i + 1 < static_cast<int>(widths_.size()); ++i) {
        int width = std::max(widths_[i], sizeHintForColumn(i));
        if (room > 0) width = std::min(width, std::max(widths_[i], room * 3 / 5));
        setColumnWidth(i, width);
    }
    if (!widths_.isEmpty()) setColumnWidth(static_cast<int>(widths_.size()) - 1, widths_.back());
}

void DatasetGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

void DatasetGrid::selectRowWhere(const QString& field, const QVariant& value) {
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->fieldValue(row, field) == value) {
            setCurrentIndex(model_->index(row, std::max(0, currentIndex().column())));
            selectRow(row);
            scrollTo(model_->index(row, 0));
            return;
        }
}

void DatasetGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        model_->rowCount() > 0) {
        emit DoubleClick();
        return;
    }
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    if (currentIndex() != before) emit CellClick();
}

int DatasetGrid::currentRow() const {
    const QModelIndex index = currentIndex();
    if (index.isValid()) return index.row();
    return model_->rowCount() > 0 ? 0 : -1;
}

}  // namespace arm::client
