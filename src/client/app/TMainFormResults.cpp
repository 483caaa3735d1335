// The works and rating handlers of the main window.
#include "OpenOrRaise.h"
#include "results/TFormReiting.h"
#include "results/TFormViewWorks.h"
#include "results/TFormdiplom.h"

namespace arm::client {

void TMainForm::N19Click() {
    // The cast fixes the type of the member pointer: it selects the FormCreate without parameters
    // should there be overloads, and yields a pointer to a member of this very window class even
    // if a base class declares the function. The next two handlers do the same.
    openOrRaise(this, "N19", "FormViewOriginal",
                static_cast<void (TFormViewOriginal::*)()>(&TFormViewOriginal::FormCreate));
}

void TMainForm::N20Click() {
    openOrRaise(this, "N20", "FormViewTested",
                static_cast<void (TFormViewTested::*)()>(&TFormViewTested::FormCreate));
}

void TMainForm::N21Click() {
    openOrRaise(this, "N21", "FormViewConclusion",
                static_cast<void (TFormViewConclusion::*)()>(&TFormViewConclusion::FormCreate));
}

void TMainForm::N23Click() {
    openOrRaise(this, "N23", "FormReiting", &TFormReiting::FormCreate);
}

void TMainForm::N24Click() {
    openOrRaise(this, "N24", "Formdiplom", &TFormdiplom::FormCreate);
}

}  // namespace arm::client
