#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace arm::client {

void keepInside(QWidget* window, const QRect& area) {
    // The frame (title bar, borders) is the window manager's: what it adds is taken off first.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize room = area.size() - frame;
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size()) window->resize(size);
    const QSize outer = window->frameGeometry().size();
    QPoint at = window->frameGeometry().topLeft();
    at.setX(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    at.setY(
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (at != window->frameGeometry().topLeft()) window->move(at);
}

namespace {

class OnScreen : public QObject {
  protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* window = qobject_cast<QWidget*>(target);
        if (window == nullptr || !window->isWindow() || window->screen() == nullptr) return false;
        if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return false;
        keepInside(window, window->screen()->availableGeometry());
        return false;
    }
};

}  // namespace

void keepWindowsOnScreen() {
    static OnScreen* filter = nullptr;
    if (filter != nullptr) return;
    filter = new OnScreen;
    qApp->installEventFilter(filter);
}

}  // namespace arm::client
