/*
 * Asks for login and password; checking them is left to the code that runs the dialog. Each
 * showing goes through FormShow, which empties the password and reloads the login list from the
 * local file.
 */
#include "TFormCheckauthorization.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "LoginsList.h"
#include "ui/DialogParts.h"

namespace arm::client {

// Null until assigned elsewhere; the constructor does not set it.
TFormCheckauthorization* FormCheckauthorization = nullptr;

TFormCheckauthorization::TFormCheckauthorization(QWidget* parent) : QDialog(parent) {
    setObjectName("FormCheckauthorization");
    setWindowTitle("Авторизация (Вход в кабинет)");
    setMinimumWidth(460);
    ComboBox1 = makeLoginBox(this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->setMaxLength(25);
    showAsStars(Edit2);
    Edit2->setToolTip("Поле для ввода пароля");
    Edit2->setPlaceholderText("Поле для ввода Вашего пароля");
    BitBtn1 = closingButton(this, "BitBtn1", "OK", "Вход в кабинет", true);
    BitBtn2 = closingButton(this, "BitBtn2", "Отмена", "Отмена", false);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Логин (E-Mail):", this), ComboBox1);
    form->addRow(new QLabel("Пароль:", this), Edit2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

void TFormCheckauthorization::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormCheckauthorization::FormShow() {
    // The password must not survive from one login to the next, whereas the typed login does,
    // because loadLoginsInto restores it.
    Edit2->clear();
    ComboBox1->setFocus();
    loadLoginsInto(ComboBox1);
}

void TFormCheckauthorization::addLogin(const QString& login) {
    // Changes the box only. When the file exists, the next showing replaces the list with its
    // lines, so a login not written there disappears.
    addLoginTo(ComboBox1, login);
}

QStringList TFormCheckauthorization::loginList() const {
    return loginsOf(ComboBox1);
}

}  // namespace arm::client
