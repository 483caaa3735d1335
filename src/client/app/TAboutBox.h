#pragma once
// "О программе": the program's picture, version, title, place and year.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace arm::client {

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    TAboutBox(const QString& region, const QString& place, QWidget* parent = nullptr);

    QLabel* ProgramIcon;
    QLabel* Version;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Comments;
    QPushButton* OKButton;
};

}  // namespace arm::client
