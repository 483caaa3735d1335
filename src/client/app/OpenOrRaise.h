#pragma once
// The handler of a menu item that opens an MDI child: the guard, then the open-or-raise rule; a
// new window is filled before it is shown, so a failure leaves none behind.
#include <memory>

#include "TMainForm.h"

namespace arm::client {

template <typename Window>
void openOrRaise(TMainForm* main, const char* item, const char* windowName,
                 void (Window::*fill)()) {
    if (!main->guard(item)) return;
    if (main->Search_Window(windowName)) return;
    auto window = std::make_unique<Window>();
    ((*window).*fill)();
    main->showChild(window.release());
}

}  // namespace arm::client
