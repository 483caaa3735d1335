// The session handlers of the main window: login, change of user, and the announcement.
#include <QMdiArea>

#include "TMainForm.h"
#include "accounts/LoginsList.h"
#include "accounts/TFormChangePassword.h"
#include "accounts/TFormCheckauthorization.h"
#include "accounts/TFormForgotPassword.h"
#include "accounts/TFormRegistration.h"
#include "core/input_rules.h"
#include "core/text.h"
#include "data/TDataForm.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"

namespace arm::client {

// The login flow. An error (a failed request, a stored password that cannot be verified) ends
// it at once; the session before it has ended all the same, so nobody is logged in then.
void TMainForm::N2Click() {
    if (execModal(*FormCheckauthorization) == QDialog::Accepted) {
        const QString password = FormCheckauthorization->Edit2->text();
        const QString login = FormCheckauthorization->ComboBox1->currentText();
        const int before = DataForm->userID;
        // The windows with a pupil's data are his: they close when another one logs in, or
        // nobody does.
        const auto settle = [&] {
            settleRunsForPupil();
            if (before > 0 && DataForm->userID != before) N44Click();
            if (DataForm->userID < 0) statusPanels[0]->setText("Не авторизованный пользователь");
        };
        QString status;
        try {
            status = DataForm->authorization(login, password);
        } catch (...) {
            settle();
            FormActivate();
            throw;
        }
        settle();
        if (DataForm->userID > 0) {
            Dataset& lastEnter = DataForm->dataset("LastEnter");
            lastEnter.close();
            lastEnter.setParam("userID", DataForm->userID);
            lastEnter.execute();
            if (!existsLoginInList(login)) {
                FormCheckauthorization->addLogin(login);
                writeLogins(FormCheckauthorization->loginList());
            }
            statusPanels[0]->setText(status);
            sendLeftAnswers();
            if (isViewAnn() && showAnnouncement) showAnnouncement();
        }
    }
    FormActivate();
}

void TMainForm::N3Click() {
    statusPanels[0]->setText("Не авторизованный пользователь");
    DataForm->userID = -1;
    DataForm->logout();
    N44Click();
    N2Click();
}

bool TMainForm::isViewAnn() {
    Dataset& ann = DataForm->dataset("annIsActive");
    ann.close();
    ann.open();
    return ann.asInteger("isActive") == 1;
}

// Password change: stored as the hash of the trimmed text, mailed as typed to the login.
void TMainForm::N4Click() {
    if (!guard("N4")) return;
    if (execModal(*FormChangePassword) != QDialog::Accepted) return;
    const QString typed = FormChangePassword->EditPassword->text();
    if (typed.trimmed().isEmpty()) {
        MessageBox::error("Не введен новый пароль");
        return;
    }
    if (DataForm->operation("changePassword", {{"password", typed.toStdString()}})
            .value("sent", false)) {
        MessageBox::information("На электронную почту " + DataForm->LoginUser +
                                " Вам отправлен новый пароль.");
    } else {
        MessageBox::error("Не удалось отправить сообщение с новым паролем.");
    }
}

// Password recovery: the server makes, stores and mails the new password.
void TMainForm::N5Click() {
    if (execModal(*FormForgotPassword) != QDialog::Accepted) return;
    const QString typed = FormForgotPassword->ComboBox1->currentText();
    const std::string login = trimSpaces(typed.toStdString());
    if (login.empty()) {
        MessageBox::error("Не введен логин ");
        return;
    }
    if (!rules::isMailbox(login)) {
        MessageBox::error("Введенный логин не является адресом электронной почты");
        return;
    }
    // An unknown login comes back as "Пользователь с логином ... не найден в БД".
    if (DataForm->operation("recover", {{"login", typed.toStdString()}}).value("sent", false)) {
        MessageBox::information("На электронную почту " + typed + " Вам отправлен пароль.");
    } else {
        MessageBox::error(
            "Не удалось отправить сообщение с восстановленным паролем. Проверьте "
            "правильность введенного E-Mail и повторите попытку восстановления позже.");
    }
}

void TMainForm::N38Click() {
    TFormRegistration registration(this);
    execModal(registration);
}

}  // namespace arm::client
