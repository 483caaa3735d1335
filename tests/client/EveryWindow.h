#pragma once
// Opens every window and dialog of the workstation through its menu item (the menu table's
// order) or the button that opens it, as a pupil would, and hands each one to `visit` while it is
// shown; then closes it. The windows a pupil sees logged out come first, then Ivanov's, then a
// test run of Petrova's.
#include <QString>
#include <QWidget>

#include <functional>

namespace arm::test {

class ClientFixture;

// `window` is a dialog, the main window, or an MDI child (its QMdiSubWindow's widget); `name`
// says which (its object name, with the question kind for the question window).
using WindowVisit = std::function<void(QWidget* window, const QString& name)>;

// Returns the names of the windows visited, in order.
QStringList visitEveryWindow(ClientFixture& f, const WindowVisit& visit);

// The frame a pupil sees of `window`: the MDI sub-window of a child, else the window itself.
QWidget* frameOf(QWidget* window);

}  // namespace arm::test
