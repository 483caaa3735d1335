#pragma once
// The login dialog, created once at start-up and reused for every login.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace arm::client {

class TFormCheckauthorization : public QDialog {
    Q_OBJECT
  public:
    explicit TFormCheckauthorization(QWidget* parent = nullptr);
    void FormShow();
    // Adds a login to the box's list in its sorted place.
    void addLogin(const QString& login);
    QStringList loginList() const;

    QComboBox* ComboBox1;
    QLineEdit* Edit2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void showEvent(QShowEvent* event) override;
};

extern TFormCheckauthorization* FormCheckauthorization;

}  // namespace arm::client
