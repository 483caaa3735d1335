// The appeal handlers of the main window: one appeal-lodging window at a time.
#include "OpenOrRaise.h"
#include "appeals/TFormAppeal.h"
#include "appeals/TFormAppealAnswer.h"
#include "appeals/TFormAppealEl.h"
#include "ui/MessageBox.h"

namespace arm::client {

namespace {

template <typename Window>
void openAppealWindow(TMainForm* main, const char* item) {
    if (!main->guard(item)) return;
    // The search brings a window it finds to the front.
    if (main->Search_Window("FormAppeal") || main->Search_Window("FormAppealEl")) {
        MessageBox::information(
            "Подача апелляции возможна только в одной форме.\n\rЗакройте форму подачи апелляции");
        return;
    }
    auto window = std::make_unique<Window>();
    window->FormCreate();
    main->showChild(window.release());
}

}  // namespace

void TMainForm::N28Click() {
    openAppealWindow<TFormAppeal>(this, "N28");
}

void TMainForm::N29Click() {
    openAppealWindow<TFormAppealEl>(this, "N29");
}

void TMainForm::N30Click() {
    openOrRaise(this, "N30", "FormAppealAnswer", &TFormAppealAnswer::FormCreate);
}

}  // namespace arm::client
