#pragma once
// A pupil's test run through the real windows: the choice of the test, then what he does in
// each question window, in order.
#include <QList>
#include <QStringList>

#include <functional>

namespace arm::client {
class TFormAnswer;
}

namespace arm::test {

// What the pupil does in a question window; nullptr leaves the window alone.
using Act = std::function<void(client::TFormAnswer*)>;

// What the question windows showed.
struct Seen {
    QStringList labels, captions, instructions;
    int imagesLoaded = 0;
};

// Answers the choice dialog with the test of the given id, then the question windows. The run
// goes through the menu item's error place when `asMenuItem`.
void runTest(int test, QList<Act> acts, Seen& seen, bool asMenuItem = false);

Act chooseRadio(int index);
Act tick(QList<int> rows);
Act write(const QString& text);
// The pupil breaks off and confirms it.
Act breakOff();

extern const QString kBreakOffQuestion;

}  // namespace arm::test
