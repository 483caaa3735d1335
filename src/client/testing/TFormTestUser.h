#pragma once
// The test choice dialog, alive for the whole run: the chosen test id is read from it.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "ui/LookupBox.h"

namespace arm::client {

class Dataset;

class TFormTestUser : public QDialog {
    Q_OBJECT
  public:
    explicit TFormTestUser(Dataset& themelearning, QWidget* parent = nullptr);
    void FormShow();
    // Selects the test by its id (the lookup box's key value); 0 selects nothing.
    void setKeyValue(int id);
    int keyValue() const;

    QLabel* StaticText1;
    LookupBox* DBLookupComboBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    Dataset& themes_;
};

}  // namespace arm::client
