#pragma once
// A text field with a limit: what is typed or pasted past it is cut at the limit (the cursor
// stays where it was), and a line below the field says what is left ("Осталось 312 символов").
class QLabel;
class QPlainTextEdit;
class QString;

namespace arm::client {

// Holds `edit` to `most` characters; returns the label of what is left, for the caller's layout
// (right under the field; it follows the field's visibility).
QLabel* limitText(QPlainTextEdit* edit, int most);

// "Осталось 1 символ", "Осталось 3 символа", "Осталось 312 символов".
QString charactersLeft(int left);

}  // namespace arm::client
