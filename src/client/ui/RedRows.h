#pragma once
// Paints every cell of the rows a rule picks white on red, selected or not (victories in the
// history, the pupil's own row in a rating); other rows keep the grid's colours.
#include <QStyledItemDelegate>

#include <functional>

namespace arm::client {

class RedRows : public QStyledItemDelegate {
  public:
    RedRows(std::function<bool(int row)> isRed, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    std::function<bool(int row)> isRed_;
};

}  // namespace arm::client
