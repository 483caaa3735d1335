#pragma once
// Parts every dialog of the workstation is made of.
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QList>
#include <QPushButton>

namespace arm::client {

// A button that closes its dialog: accepting (the default button) or rejecting.
QPushButton* closingButton(QDialog* dialog, const char* name, const QString& text,
                           const QString& hint, bool accepts);
// The bottom panel: the buttons at the right.
QHBoxLayout* buttonPanel(const QList<QPushButton*>& buttons);
// A password field shown as "*".
void showAsStars(QLineEdit* field);

}  // namespace arm::client
