#include "WorkListWindow.h"

#include <QVBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"

namespace arm::client {

WorkListWindow::WorkListWindow(const Kind& kind, QWidget* parent)
    : QWidget(parent), dataset_(DataForm->dataset(kind.dataset)), kind_(kind) {
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);
    resize(635, 299);
    DBGrid1 = new DatasetGrid(dataset_, kind.columns, this);
    DBGrid1->setObjectName("DBGrid1");
    BitBtn2 = windowButton(this, "BitBtn2", "Просмотр", kind.viewHint);
    BitBtn1 = windowButton(this, "BitBtn1", "&Закрыть", kind.closeHint);
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn2Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttonPanel({BitBtn2, BitBtn1}));
}

WorkListWindow::~WorkListWindow() {
    // dataset_ is a reference obtained from DataForm, so it is touched only while DataForm still
    // exists.
    if (DataForm != nullptr) dataset_.close();
}

void WorkListWindow::FormCreate() {
    // Closed first, so that a repeated call runs the query again with the current user.
    dataset_.close();
    dataset_.setParam(kind_.userParam, DataForm->userID);
    dataset_.open();
    DBGrid1->reload();
    // An empty list has nothing to view.
    BitBtn2->setEnabled(dataset_.recordCount() > 0);
    if (dataset_.recordCount() == 0 && !kind_.emptyMessage.isEmpty())
        MessageBox::information(kind_.emptyMessage);
}

QVariant WorkListWindow::selected(const char* field) const {
    // With no row selected the result is an invalid QVariant, which callers have to expect.
    const int row = DBGrid1->currentRow();
    return row < 0 ? QVariant() : DBGrid1->datasetModel()->fieldValue(row, field);
}

}  // namespace arm::client
