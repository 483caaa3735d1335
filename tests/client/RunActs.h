#pragma once
// A pupil's test run through the real windows: the choice of the test, then what he does in
// each question window, in order.
#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

namespace arm::client {
class TFormAnswer;
}

namespace arm::test {

class ClientFixture;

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

// Petrova's stored score of a choice question (-1 when there is no row).
double score(ClientFixture& f, int question);
// The first value of a counting query on the test database.
std::int64_t count(ClientFixture& f, const std::string& sql);

}  // namespace arm::test
