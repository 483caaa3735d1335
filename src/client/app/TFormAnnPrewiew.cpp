#include "TFormAnnPrewiew.h"

#include <QHBoxLayout>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/rtf.h"
#include "data/TDataForm.h"
#include "ui/ErrorHandling.h"

namespace arm::client {

QColor windowsColor(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void showRichText(QTextEdit* box, const QString& document) {
    box->clear();
    QTextCursor cursor(box->document());
    for (const auto& run : readRtf(document.toStdString())) {
        QTextCharFormat format;
        format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(run.italic);
        format.setFontUnderline(run.underline);
        format.setFontPointSize(run.halfPoints / 2.0);
        if (run.color)
            format.setForeground(QColor(run.color->red, run.color->green, run.color->blue));
        if (run.background)
            format.setBackground(
                QColor(run.background->red, run.background->green, run.background->blue));
        const QStringList paragraphs = QString::fromStdString(run.text).split('\n');
        for (int i = 0; i < paragraphs.size(); ++i) {
            if (i > 0) cursor.insertBlock();
            cursor.insertText(paragraphs[i], format);
        }
    }
    box->moveCursor(QTextCursor::Start);
}

TFormAnnPrewiew::TFormAnnPrewiew(QWidget* parent) : QDialog(parent) {
    setObjectName("FormAnnPrewiew");
    setWindowTitle("Объявление в АИС");
    resize(695, 422);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setCursor(Qt::PointingHandCursor);
    BitBtn1->setToolTip("Закрыть объявление");
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    auto* panel = new QHBoxLayout;
    panel->addStretch();
    panel->addWidget(BitBtn1);
    panel->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RichEdit1, 1);
    layout->addLayout(panel);
}

void TFormAnnPrewiew::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TFormAnnPrewiew::FormShow() {
    Dataset& body = DataForm->dataset("annBody");
    body.close();
    body.open();
    QPalette palette = RichEdit1->palette();
    palette.setColor(QPalette::Base, windowsColor(body.asInteger("ColorCanvas")));
    RichEdit1->setPalette(palette);
    showRichText(RichEdit1, body.asString("BodyAdv"));
    body.close();
}

}  // namespace arm::client
