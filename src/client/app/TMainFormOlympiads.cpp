// The olympiad handlers of the main window: applications, mentors, class of participation and
// history, each an MDI child that is raised when it is open already.
#include "OpenOrRaise.h"
#include "olympiads/TFormApplicationOlymp.h"
#include "olympiads/TFormHistoty.h"
#include "olympiads/TFormMentor.h"
#include "olympiads/TFormSetClassPart.h"

namespace arm::client {
void TMainForm::N11Click() {
    openOrRaise(this, "N11", "FormApplicationOlymp", &TFormApplicationOlymp::FormCreate);
}

void TMainForm::N12Click() {
    openOrRaise(this, "N12", "FormMentor", &TFormMentor::readData);
}

void TMainForm::N48Click() {
    openOrRaise(this, "N48", "FormSetClassPart", &TFormSetClassPart::readData);
}

void TMainForm::N13Click() {
    openOrRaise(this, "N13", "FormHistoty", &TFormHistoty::FormCreate);
}

}  // namespace arm::client
