/*
 * Creates the buttons, text fields and button rows that the client's windows share, so that they
 * look and behave alike. The button helpers build on windowButton, except the picture-only refresh
 * button. Widgets belong to the parent passed in, while a button panel comes back without a parent
 * and has to be added to a layout by the caller.
 */
#include "DialogParts.h"

#include <QStyle>

namespace arm::client {

QPushButton* closingButton(QDialog* dialog, const char* name, const QString& text,
                           const QString& hint, bool accepts) {
    auto* button = windowButton(dialog, name, text, hint);
    // Only an accepting button becomes the default one, so Enter does not trigger a rejecting
    // button by default.
    button->setDefault(accepts);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     accepts ? &QDialog::accept : &QDialog::reject);
    return button;
}

QPushButton* windowButton(QWidget* parent, const char* name, const QString& text,
                          const QString& hint) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    return button;
}

QPushButton* handButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint) {
    QPushButton* button = windowButton(parent, name, text, hint);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The parent must not be null, since the icon comes from its style. The accessible name is set
// here because the button has no text.
QToolButton* refreshButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName("SpeedButton1");
    button->setFixedSize(25, 25);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserReload));
    button->setToolTip("Исвежить данные (Перечитать с БД, если некорректно отображаются)");
    button->setAccessibleName("Освежить данные");
    return button;
}

QLineEdit* textField(QWidget* parent, const char* name, int maxLength, const QString& hint,
                     const QString& prompt) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // A limit of 0 or less leaves Qt's own default length in force.
    if (maxLength > 0) e->setMaxLength(maxLength);
    e->setToolTip(hint);
    e->setPlaceholderText(prompt);
    return e;
}

QHBoxLayout* buttonPanel(const QList<QPushButton*>& buttons, QWidget* left) {
    QHBoxLayout* panel = buttonPanel(buttons);
    // The other overload starts its row with a stretch, so inserting at 0 gives the left control,
    // the stretch, then the buttons.
    panel->insertWidget(0, left);
    // Tab goes along the panel from the left, whatever order the buttons were made in.
    QWidget* before = left;
    for (QPushButton* b : buttons) {
        QWidget::setTabOrder(before, b);
        before = b;
    }
    return panel;
}

QHBoxLayout* buttonPanel(const QList<QPushButton*>& buttons) {
    auto* panel = new QHBoxLayout;
    panel->addStretch();
    for (QPushButton* b : buttons) panel->addWidget(b);
    return panel;
}

void showAsStars(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*". The call replaces any style sheet set on the field earlier.
    field->setStyleSheet("lineedit-password-character: 42;");
}

}  // namespace arm::client
