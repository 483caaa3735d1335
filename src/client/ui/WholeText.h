#pragma once
// A read-only text box as tall as its text at the width it is given: the lines wrap at its
// width and it never scrolls, so a layout grows it (or the window, or the list around it).
#include <QTextEdit>

namespace arm::client {

class WholeText : public QTextEdit {
    Q_OBJECT
  public:
    explicit WholeText(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
};

}  // namespace arm::client
