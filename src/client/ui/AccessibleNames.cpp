#include "AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <optional>

namespace arm::client {
namespace {

// "Логин (E-Mail):" -> "Логин (E-Mail)"; "&Закрыть" -> "Закрыть".
QString spoken(QString text) {
    text.replace("&&", "\x01").remove('&').replace('\x01', '&');
    text = text.simplified();
    while (text.endsWith(':')) text.chop(1);
    return text.trimmed();
}

bool hasLetter(const QString& text) {
    for (QChar c : text)
        if (c.isLetterOrNumber()) return true;
    return false;
}

// The label standing before `widget` in `layout`: the label of a form row, the cell to the left
// in a grid, the label just before it in a row or column when it ends with ':' (a notice above a
// field names nothing). Empty optional: `widget` is not in `layout`.
std::optional<QLabel*> labelIn(QLayout* layout, QWidget* widget) {
    const int index = layout->indexOf(widget);
    if (index < 0) {
        for (int i = 0; i < layout->count(); ++i)
            if (QLayout* inner = layout->itemAt(i)->layout())
                if (auto found = labelIn(inner, widget)) return found;
        return std::nullopt;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(widget, &row, &role);
        QLayoutItem* label =
            role == QFormLayout::FieldRole ? form->itemAt(row, QFormLayout::LabelRole) : nullptr;
        return label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        QLayoutItem* left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
        return left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
    }
    for (int i = index - 1; i >= 0; --i) {
        QLayoutItem* before = layout->itemAt(i);
        if (before->spacerItem() != nullptr) continue;
        auto* label = qobject_cast<QLabel*>(before->widget());
        return label != nullptr && label->text().trimmed().endsWith(':') ? label : nullptr;
    }
    return nullptr;
}

// The label beside `widget`, or beside the plain row widget that holds it with its buttons.
QLabel* labelBeside(QWidget* widget) {
    for (QWidget* at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
        QWidget* parent = at->parentWidget();
        if (parent == nullptr || parent->layout() == nullptr) return nullptr;
        if (auto found = labelIn(parent->layout(), at); found && *found != nullptr) return *found;
        if (parent->isWindow() || parent->metaObject() != &QWidget::staticMetaObject)
            return nullptr;
    }
    return nullptr;
}

bool isField(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
           qobject_cast<QTextEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget);
}

// A combo box or spin box names the text field inside it, and a drop-down its list.
void nameParts(QWidget* field, const QString& name) {
    if (!qobject_cast<QComboBox*>(field) && !qobject_cast<QAbstractSpinBox*>(field)) return;
    if (auto* edit = field->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
        edit->setAccessibleName(name);
    if (auto* box = qobject_cast<QComboBox*>(field)) box->view()->setAccessibleName(name);
}

// The drop-down or spin box a part belongs to, if any.
QWidget* ownerOfPart(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget())
        if (qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up)) return up;
    return nullptr;
}

class NameOnShow : public QObject {
  protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Show && target->isWidgetType())
            nameForScreenReader(static_cast<QWidget*>(target));
        return false;
    }
};

}  // namespace

void nameForScreenReader(QWidget* widget) {
    if (!widget->accessibleName().isEmpty()) return;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (!hasLetter(button->text())) button->setAccessibleName(spoken(button->toolTip()));
        return;
    }
    // A grid's header is named as its grid, so that a screen reader says whose columns they are.
    if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        if (auto* grid = qobject_cast<QAbstractItemView*>(header->parentWidget())) {
            nameForScreenReader(grid);
            header->setAccessibleName(grid->accessibleName());
        }
        return;
    }
    if (!isField(widget)) return;
    if (QWidget* owner = ownerOfPart(widget)) {
        nameForScreenReader(owner);
        widget->setAccessibleName(owner->accessibleName());
        return;
    }
    QString name;
    if (QLabel* label = labelBeside(widget)) {
        if (label->buddy() == nullptr) label->setBuddy(widget);
        name = spoken(label->text());
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget->parentWidget())) {
        name = spoken(frame->title());
    } else if (qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QTextEdit*>(widget) ||
               qobject_cast<QPlainTextEdit*>(widget)) {
        // A grid, list or text that is the window's content, named by its hint or the window.
        name = spoken(widget->toolTip().isEmpty() ? widget->window()->windowTitle()
                                                  : widget->toolTip());
    }
    if (name.isEmpty()) return;
    widget->setAccessibleName(name);
    nameParts(widget, name);
}

void nameControlsWhenShown() {
    static NameOnShow* filter = nullptr;
    if (filter != nullptr) return;
    filter = new NameOnShow;
    qApp->installEventFilter(filter);
}

}  // namespace arm::client
