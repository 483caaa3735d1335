#include "WholeText.h"

#include <QTextDocument>

#include <cmath>
#include <memory>

namespace arm::client {

WholeText::WholeText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(document(), &QTextDocument::contentsChanged, this, &QWidget::updateGeometry);
}

// Laid out on a copy: the shown document keeps its own width while a layout asks.
int WholeText::heightForWidth(int width) const {
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(std::max(1, width - 2 * frameWidth()));
    return static_cast<int>(std::ceil(copy->size().height())) + 2 * frameWidth();
}

QSize WholeText::sizeHint() const {
    const int width = QTextEdit::sizeHint().width();
    return {width, heightForWidth(this->width() > 1 ? this->width() : width)};
}

}  // namespace arm::client
