#include "AnswerMarks.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace arm::client {
namespace {

constexpr int kMarkSize = 22;  // px, at 100 % (the platform draws 13 to 16)
constexpr int kRoom = 6;       // px around a bare round mark: its focus ring lies there

bool mark(QStyle::PrimitiveElement element) {
    return element == QStyle::PE_IndicatorRadioButton || element == QStyle::PE_IndicatorCheckBox ||
           element == QStyle::PE_IndicatorItemViewItemCheck;
}

bool bare(const QStyleOption* option) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    return button != nullptr && button->text.isEmpty() && button->icon.isNull();
}

class AnswerMarksStyle : public QProxyStyle {
  public:
    AnswerMarksStyle() : QProxyStyle(QApplication::style()->name()) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight:
                return kMarkSize;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // The platform's mark, then a dark outline over its pale one: at least 3:1 against the
    // page whatever the platform draws.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (!mark(element)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor outline = option->palette.color(QPalette::Text);
        if (!(option->state & State_Enabled)) outline = option->palette.color(QPalette::Mid);
        painter->setPen(QPen(outline, 1.5));
        painter->setBrush(Qt::NoBrush);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(box);
        else
            painter->drawRoundedRect(box, 2, 2);
        painter->restore();
    }

    // A bare round mark in the middle of its room; its focus is the program's focus frame.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_RadioButton || !bare(option))
            return QProxyStyle::drawControl(element, option, painter, widget);
        QStyleOptionButton mark = *qstyleoption_cast<const QStyleOptionButton*>(option);
        mark.rect = subElementRect(SE_RadioButtonIndicator, option, widget);
        drawPrimitive(PE_IndicatorRadioButton, &mark, painter, widget);
    }

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (!bare(option)) return QProxyStyle::subElementRect(element, option, widget);
        switch (element) {
            case SE_RadioButtonIndicator:
            case SE_RadioButtonFocusRect: {
                QRect indicator(0, 0, kMarkSize, kMarkSize);
                indicator.moveCenter(option->rect.center());
                return indicator;
            }
            case SE_RadioButtonClickRect:
            case SE_RadioButtonContents:
                return option->rect;
            default:
                return QProxyStyle::subElementRect(element, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_RadioButton && bare(option))
            return {kMarkSize + 2 * kRoom, kMarkSize + 2 * kRoom};
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

}  // namespace

QStyle* answerMarksStyle() {
    static auto* style = new AnswerMarksStyle;
    return style;
}

}  // namespace arm::client
