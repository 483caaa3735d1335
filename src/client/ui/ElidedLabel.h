#pragma once
// A one-line label that takes the width it is given and no more: a text too long for it ends in
// "…" (the whole text in its tooltip), so that a long hint never widens its window.
#include <QLabel>

namespace arm::client {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace arm::client
