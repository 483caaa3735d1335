#pragma once
// The first-entry notice, shown at start-up until the pupil ticks "do not show again".
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include "ui/WholeText.h"

namespace arm::client {

class TFormVisibleMessage : public QDialog {
    Q_OBJECT
  public:
    explicit TFormVisibleMessage(QWidget* parent = nullptr);

    WholeText* Memo1;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;

  protected:
    void showEvent(QShowEvent* event) override;
};

inline constexpr const char* kVisibleMessageFile = "VisibleMessage";

// Shows the notice unless the marker file exists in the working directory; creates the empty
// marker when the box was ticked (an error when it cannot be created).
void showFirstEntryNotice();

}  // namespace arm::client
