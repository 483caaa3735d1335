// The session handlers of the main window: login, change of user, and the announcement.
#include <QMdiArea>

#include "MessageBox.h"
#include "TMainForm.h"
#include "accounts/LoginsList.h"
#include "accounts/TFormCheckauthorization.h"
#include "data/TDataForm.h"

namespace arm::client {

// The login flow. An error (a failed request, a stored password that cannot be verified) ends
// it at once, before the picture is refreshed.
void TMainForm::N2Click() {
    if (FormCheckauthorization->exec() == QDialog::Accepted) {
        const QString password = FormCheckauthorization->Edit2->text();
        const QString login = FormCheckauthorization->ComboBox1->currentText();
        const QString status = DataForm->authorization(login, password);
        if (DataForm->userID < 0) {
            statusPanels[0]->setText("Не авторизованный пользователь");
        } else {
            Dataset& lastEnter = DataForm->dataset("LastEnter");
            lastEnter.close();
            lastEnter.setParam("userID", DataForm->userID);
            lastEnter.execute();
            if (!existsLoginInList(login)) {
                FormCheckauthorization->addLogin(login);
                writeLogins(FormCheckauthorization->loginList());
            }
            statusPanels[0]->setText(status);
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

void TMainForm::N4Click() { if (!guard("N4")) return; }
void TMainForm::N5Click() {}
void TMainForm::N38Click() {}

}  // namespace arm::client
