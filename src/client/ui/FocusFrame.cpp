#include "FocusFrame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>

namespace arm::client {
namespace {

bool framed(QWidget* w) {
    return w != nullptr && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                            qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w));
}

// A transparent child laid over the focused control, painting only the frame; it goes with
// the control when the control is deleted.
class Frame : public QWidget {
  public:
    explicit Frame(QWidget* target) : QWidget(target) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        setGeometry(target->rect());
        // A child added to a window already on screen stays hidden until shown.
        show();
        raise();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        // A round mark without a text keeps its round look: a square frame would make it a
        // tick box.
        const auto* radio = qobject_cast<const QRadioButton*>(parentWidget());
        if (radio != nullptr && radio->text().isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
            return;
        }
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

}  // namespace

void showFocusPlainly() {
    static bool shown = false;
    if (shown) return;
    shown = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        // Becomes null when a control is deleted together with its frame, so the delete below then
        // does nothing.
        static QPointer<Frame> frame;
        delete frame.data();
        if (framed(now)) frame = new Frame(now);
    });
}

}  // namespace arm::client
