/*
 * Asks the rule about the cell's row at every paint and draws a picked cell from an altered copy
 * of its style option.
 */
#include "RedRows.h"

#include <QPainter>

namespace arm::client {

RedRows::RedRows(std::function<bool(int row)> isRed, QObject* parent)
    : QStyledItemDelegate(parent), isRed_(std::move(isRed)) {}

void RedRows::paint(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const {
    if (!isRed_(index.row())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    // A selected cell would get the highlight colours instead.
    cell.state &= ~QStyle::State_Selected;
    cell.backgroundBrush = QColor(0xFF, 0, 0);
    cell.palette.setColor(QPalette::Text, QColor(0xFF, 0xFF, 0xFF));
    // Filled here because the base delegate resets backgroundBrush from the model.
    painter->fillRect(option.rect, cell.backgroundBrush);
    QStyledItemDelegate::paint(painter, cell, index);
}

}  // namespace arm::client
