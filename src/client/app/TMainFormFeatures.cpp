// The main window's feature handlers. Each guarded feature checks the session first; the
// windows of the features are added with their subsystems.
#include "TMainForm.h"

namespace arm::client {

void TMainForm::N19Click() {
    if (!guard("N19")) return;
}
void TMainForm::N20Click() {
    if (!guard("N20")) return;
}
void TMainForm::N21Click() {
    if (!guard("N21")) return;
}
void TMainForm::N23Click() {
    if (!guard("N23")) return;
}
void TMainForm::N24Click() {
    if (!guard("N24")) return;
}
void TMainForm::N28Click() {
    if (!guard("N28")) return;
}
void TMainForm::N29Click() {
    if (!guard("N29")) return;
}
void TMainForm::N30Click() {
    if (!guard("N30")) return;
}

// Documents, help, About and the update check.
void TMainForm::N15Click() {}
void TMainForm::N26Click() {}
void TMainForm::N27Click() {}
void TMainForm::N31Click() {}
void TMainForm::N33Click() {}
void TMainForm::N36Click() {}
void TMainForm::N45Click() {}
void TMainForm::N46Click() {}
void TMainForm::N47Click() {}
void TMainForm::N51Click() {}
void TMainForm::onLine1Click() {}

}  // namespace arm::client
