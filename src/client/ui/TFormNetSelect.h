#pragma once
// The network choice dialog: "Интернет" is preselected every time it opens.
#include <QDialog>

class QRadioButton;

namespace arm::client {

class TFormNetSelect : public QDialog {
    Q_OBJECT
  public:
    explicit TFormNetSelect(QWidget* parent = nullptr);
    int choice() const;  // 0 internet, 1 intranet

    QRadioButton* internet;
    QRadioButton* intranet;
};

}  // namespace arm::client
