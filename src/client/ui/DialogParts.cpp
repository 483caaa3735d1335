#include "DialogParts.h"

namespace arm::client {

QPushButton* closingButton(QDialog* dialog, const char* name, const QString& text,
                           const QString& hint, bool accepts) {
    auto* button = new QPushButton(text, dialog);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setDefault(accepts);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     accepts ? &QDialog::accept : &QDialog::reject);
    return button;
}

QHBoxLayout* buttonPanel(const QList<QPushButton*>& buttons) {
    auto* panel = new QHBoxLayout;
    panel->addStretch();
    for (QPushButton* b : buttons) panel->addWidget(b);
    return panel;
}

void showAsStars(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet("lineedit-password-character: 42;");
}

}  // namespace arm::client
