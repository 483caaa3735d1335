/*
 * Cuts the text at every paint to the width of that moment, while the stored text stays whole.
 */
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace arm::client {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignored makes a layout disregard the text's own width; the height still follows the size
    // hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // An empty tooltip, when nothing was cut, shows none.
    setToolTip(shown == text() ? QString() : text());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace arm::client
