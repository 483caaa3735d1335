#pragma once
// Start-up of the workstation in its fixed order: the main window, the data module, the four
// account dialogs; then the main window is shown (its first showing applies the rights).
#include "data/ClientSettings.h"

namespace arm::client {

// Makes the fonts the windows are designed with available where the system lacks them.
void loadFonts();
void createWindows(const ClientSettings& settings);
void destroyWindows();

}  // namespace arm::client
