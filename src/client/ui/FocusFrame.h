#pragma once
// The control that has the keyboard focus shows it plainly: a frame in the highlight colour
// around a focused button, check box, radio button, field, drop-down, list or grid, drawn over
// whatever the platform's style draws (some styles mark the focus faintly or not at all).
class QWidget;

namespace arm::client {

// From now on the focused control of every window is framed.
void showFocusPlainly();

}  // namespace arm::client
