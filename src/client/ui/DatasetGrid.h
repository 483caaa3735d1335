#pragma once
// A read-only grid over an open dataset: whole rows selected, bold centred column titles, the
// columns and widths its window gives. A click on a cell and a double click are signalled.
#include <QTableView>

#include "data/DatasetModel.h"

namespace arm::client {

class DatasetGrid : public QTableView {
    Q_OBJECT
  public:
    struct Column {
        QString field;
        QString title;
        int width;
    };
    DatasetGrid(Dataset& dataset, const QList<Column>& columns, QWidget* parent = nullptr);

    // Call after the dataset was opened again; the current row goes back to the first.
    void reload();
    // Makes the row whose field holds the value the current one (the row a pupil just saved,
    // after a reload); the first row stays when none does.
    void selectRowWhere(const QString& field, const QVariant& value);
    // The chosen row (the dataset's row number), -1 when the grid is empty.
    int currentRow() const;
    DatasetModel* datasetModel() const { return model_; }

  signals:
    // A click on a cell, or a move to another row by the keyboard.
    void CellClick();
    // A double click, or Enter on the chosen row.
    void DoubleClick();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fitColumns();
    DatasetModel* model_;
    QList<int> widths_;
};

}  // namespace arm::client
