#pragma once
// The layout the works windows share: a read-only grid over one dataset of the pupil's works,
// "Просмотр" and "&Закрыть". Each window says what its rows are and what "Просмотр" does.
#include <QPushButton>
#include <QWidget>

#include "ui/DatasetGrid.h"

namespace arm::client {

class WorkListWindow : public QWidget {
    Q_OBJECT
  public:
    struct Kind {
        const char* objectName;
        const char* caption;
        const char* dataset;
        const char* userParam;  // the parameter that names the pupil
        QList<DatasetGrid::Column> columns;
        const char* viewHint;
        const char* closeHint;
        QString emptyMessage;  // empty: an empty list is shown without a message
    };
    explicit WorkListWindow(const Kind& kind, QWidget* parent = nullptr);
    ~WorkListWindow() override;  // FormClose

    void FormCreate();
    // "Просмотр" on the selected row.
    virtual void BitBtn2Click() = 0;

    DatasetGrid* DBGrid1;
    QPushButton* BitBtn2;  // "Просмотр"
    QPushButton* BitBtn1;  // "&Закрыть"

  protected:
    // A field of the selected row.
    QVariant selected(const char* field) const;
    Dataset& dataset_;

  private:
    Kind kind_;
};

}  // namespace arm::client
