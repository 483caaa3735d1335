#pragma once
// The experts' conclusion on one work: one panel per task with its mark and comment.
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace arm::client {

class Dataset;

class TFormConclusion : public QDialog {
    Q_OBJECT
  public:
    // conclusion: the open dataset Conclusion of the work.
    TFormConclusion(Dataset& conclusion, QWidget* parent = nullptr);

    QLabel* name;
    QLabel* nameEdu;
    QList<QPlainTextEdit*> comments;  // one per task, in the service's order
    QPushButton* BitBtn1;
};

}  // namespace arm::client
