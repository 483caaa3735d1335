#include "TFormConclusion.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text.h"
#include "data/Dataset.h"
#include "ui/DialogParts.h"

namespace arm::client {

TFormConclusion::TFormConclusion(Dataset& conclusion, QWidget* parent) : QDialog(parent) {
    setObjectName("FormConclusion");
    setWindowTitle("Просмотр экспертного закючения");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(802, 649);
    conclusion.first();
    name = new QLabel(conclusion.asString("name"), this);
    name->setObjectName("name");
    nameEdu = new QLabel(conclusion.asString("nameEdu"), this);
    nameEdu->setObjectName("nameEdu");
    nameEdu->setStyleSheet("color: blue;");
    auto* top = new QVBoxLayout;
    top->setContentsMargins(9, 0, 9, 0);
    top->addWidget(name);
    top->addWidget(nameEdu);

    auto* tasks = new QWidget(this);
    auto* list = new QVBoxLayout(tasks);
    list->setContentsMargins(0, 0, 0, 0);
    for (; !conclusion.eof(); conclusion.next()) {
        auto* panel = new QFrame(tasks);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setObjectName("taskPanel");
        panel->setFixedSize(785, 184);
        auto* title = new QLabel(conclusion.asString("titletask"), panel);
        title->setStyleSheet("color: blue;");
        auto* mark = new QLabel(QString::fromStdString(withDecimalCommas(
                                    conclusion.asString("estimate").toStdString())),
                                panel);
        auto* comment = new QPlainTextEdit(conclusion.asString("commentestimate"), panel);
        comment->setReadOnly(true);
        comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // wraps: no line off-screen
        comment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        comments.append(comment);
        auto* inside = new QVBoxLayout(panel);
        inside->addWidget(title);
        inside->addWidget(mark);
        inside->addWidget(comment, 1);
        list->addWidget(panel);
    }
    list->addStretch();
    // The list spans the dialog from edge to edge, so that a whole panel shows beside the
    // vertical scroll bar.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("ScrollBox1");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(tasks);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes through the comments; the list follows

    BitBtn1 = closingButton(this, "BitBtn1", "&Закрыть", "", false);
    auto* bottom = buttonPanel({BitBtn1});
    bottom->setContentsMargins(9, 0, 9, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 9, 0, 9);
    layout->addLayout(top);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);
}

}  // namespace arm::client
