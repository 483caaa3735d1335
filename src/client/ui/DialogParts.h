#pragma once
// Parts every dialog of the workstation is made of.
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QToolButton>

namespace arm::client {

// A button that closes its dialog: accepting (the default button) or rejecting.
QPushButton* closingButton(QDialog* dialog, const char* name, const QString& text,
                           const QString& hint, bool accepts);
// A button of a window, with its component name and hint.
QPushButton* windowButton(QWidget* parent, const char* name, const QString& text,
                          const QString& hint);
// The same with the hand cursor.
QPushButton* handButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint = {});
// The small refresh button of a window ("Перечитать с БД"), picture only, 25 x 25.
QToolButton* refreshButton(QWidget* parent);
// A text field with its component name, length limit (0: none), hint and grey prompt.
QLineEdit* textField(QWidget* parent, const char* name, int maxLength, const QString& hint,
                     const QString& prompt);
// The bottom panel: the buttons at the right.
QHBoxLayout* buttonPanel(const QList<QPushButton*>& buttons);
// The same with one control at the left (a refresh button).
QHBoxLayout* buttonPanel(const QList<QPushButton*>& buttons, QWidget* left);
// A password field shown as "*".
void showAsStars(QLineEdit* field);

}  // namespace arm::client
