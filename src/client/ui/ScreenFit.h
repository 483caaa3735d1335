#pragma once
// Every window of the program opens inside the screen's available area (a dialog made for a
// wide screen shrinks to a small one), and every child window inside the main window's area.
#include <QRect>
#include <QSize>

class QWidget;

namespace arm::client {

// Shrinks `window` (its frame included) to fit `area` when it is larger, and moves it inside.
void keepInside(QWidget* window, const QRect& area);
// Grows `window` towards `wanted` (never shrinks it) as far as its screen's available area
// allows, keeping its centre where it was; returns whether its size changed.
bool growWithin(QWidget* window, QSize wanted);
// From now on every top-level window is kept inside its screen's available area when shown.
void keepWindowsOnScreen();

}  // namespace arm::client
