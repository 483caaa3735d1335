#include "TextLimit.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace arm::client {

namespace {

// The counter shows and hides with its field.
class FollowsVisibility : public QObject {
  public:
    FollowsVisibility(QWidget* field, QLabel* label) : QObject(label), label_(label) {
        field->installEventFilter(this);
    }

  private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Sent when the field itself is shown or hidden, whether its window is on screen or not.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            label_->setVisible(!static_cast<QWidget*>(watched)->isHidden());
        return false;
    }
    QLabel* label_;
};

}  // namespace

QString charactersLeft(int left) {
    const int lastTwo = left % 100, last = left % 10;
    const char* word = (lastTwo >= 11 && lastTwo <= 14) ? "символов"
                       : last == 1                      ? "символ"
                       : (last >= 2 && last <= 4)       ? "символа"
                                                        : "символов";
    return QString("Осталось %1 %2").arg(left).arg(QString::fromUtf8(word));
}

QLabel* limitText(QPlainTextEdit* edit, int most) {
    auto* label = new QLabel(charactersLeft(most), edit->parentWidget());
    label->setObjectName(edit->objectName() + "Left");
    label->setAlignment(Qt::AlignRight);
    label->setVisible(!edit->isHidden());
    new FollowsVisibility(edit, label);
    QObject::connect(edit, &QPlainTextEdit::textChanged, label, [edit, label, most] {
        const QString text = edit->toPlainText();
        if (text.size() > most) {  // typed past the end or pasted: cut at the limit
            QTextCursor cursor = edit->textCursor();
            const int position = std::min<int>(cursor.position(), most);
            edit->setPlainText(text.left(most));  // comes back here with the text cut
            cursor = edit->textCursor();
            cursor.setPosition(position);
            edit->setTextCursor(cursor);
            return;
        }
        label->setText(charactersLeft(most - static_cast<int>(text.size())));
    });
    return label;
}

}  // namespace arm::client
