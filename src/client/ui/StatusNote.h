#pragma once
// A short note to the pupil in the main window's status bar ("Претензия сохранена"), for a
// window whose success has no message of its own. The main window says where it goes.
#include <functional>

class QString;

namespace arm::client {

void setStatusNoteShower(std::function<void(const QString&)> show);
void noteInStatusBar(const QString& text);

}  // namespace arm::client
