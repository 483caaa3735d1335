#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace arm::client {

namespace {

// The frame (title bar, borders) the window manager adds: a window not yet framed (its first
// showing) is taken to get the frame of the windows already on the screen.
QSize frameOf(QWidget* window) {
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame != QSize(0, 0) || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return frame;
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible())
            frame = frame.expandedTo(other->frameGeometry().size() - other->geometry().size());
    return frame;
}

}  // namespace

void keepInside(QWidget* window, const QRect& area) {
    // The frame is taken off first.
    const QSize frame = frameOf(window);
    const QSize room = area.size() - frame;
    // A window of a fixed height taller than the screen gives way down to what its layout needs
    // (its list scrolls); its width, made for what it shows side by side, stays.
    if (window->minimumHeight() > room.height()) {
        const int least =
            window->layout() != nullptr ? window->layout()->totalMinimumSize().height() : 0;
        window->setMinimumHeight(std::max(room.height(), least));
    }
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size()) window->resize(size);
    const QSize outer = window->size() + frame;
    QPoint at = window->frameGeometry().topLeft();
    at.setX(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    at.setY(
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (at != window->frameGeometry().topLeft()) window->move(at);
}

bool growWithin(QWidget* window, QSize wanted) {
    const QSize before = window->size();
    const QRect area = window->screen()->availableGeometry();
    const QSize grown = wanted.expandedTo(before).boundedTo(area.size() - frameOf(window));
    if (grown == before) return false;
    const QPoint centre = window->frameGeometry().center();
    window->resize(grown);
    QRect place = window->frameGeometry();
    place.moveCenter(centre);
    window->move(place.topLeft());
    keepInside(window, area);
    return true;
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
        // Once the window manager has framed it, its real frame is known.
        QTimer::singleShot(100, window, [window] {
            if (window->isVisible() && window->screen() != nullptr)
                keepInside(window, window->screen()->availableGeometry());
        });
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
