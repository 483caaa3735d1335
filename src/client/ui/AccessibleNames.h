#pragma once
// Every control a pupil acts on is named for a screen reader, in one place: a field by the label
// beside it (the label becomes its buddy), a button by its text (a picture-only button by its
// hint), a grid or list without a label by its window's caption. The hints stay the
// descriptions. Controls whose name cannot be read off the window are named where they are made.
class QWidget;

namespace arm::client {

// Names `widget` (not its children) when nothing names it yet.
void nameForScreenReader(QWidget* widget);
// From now on every control is named when it is first shown.
void nameControlsWhenShown();

}  // namespace arm::client
