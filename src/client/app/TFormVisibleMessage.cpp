#include "TFormVisibleMessage.h"
#include "ui/ModalDialogs.h"
#include "ui/ScreenFit.h"

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include <stdexcept>

namespace arm::client {

TFormVisibleMessage::TFormVisibleMessage(QWidget* parent) : QDialog(parent) {
    setObjectName("FormVisibleMessage");
    setWindowTitle("Первый вход в АИС");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(824, 228);
    Memo1 = new WholeText(this);
    Memo1->setObjectName("Memo1");
    // Three paragraphs, each wrapped to the box's width (its lines were broken for one width).
    const QStringList paragraphs = {
        "Если Вы были ранее зарегистрированы в АИС, то при первом входе в АИС Вам необходимо "
        "воспользоваться пунктом меню “Пользователь -> Забыли пароль?” (или клавиша F3). Вам на "
        "почту будет выслан новый пароль. Войдя в систему с новым паролем можете изменить "
        "высланный Вам пароль посредством “Пользователь -> Изменить пароль” (или клавиша F5).",
        "Если не зарегистрированы в АИС, то воспользуйтесь режимом регистрации “Пользователь -> "
        "Регистрация” (или клавиша F9).",
        "В дальнейшем, при входе в АИС, используйте свой пароль при авторизации “Пользователь -> "
        "Авторизация” (или сочетание клавиш Alt+Z).",
    };
    QString html;
    for (const QString& paragraph : paragraphs) html += "<p>" + paragraph.toHtmlEscaped() + "</p>";
    Memo1->setHtml(html);
    CheckBox1 = new QCheckBox("Больше не показывать это сообщение при запуске программы", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setCursor(Qt::PointingHandCursor);
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setCursor(Qt::PointingHandCursor);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addWidget(CheckBox1);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
}

// The window grows to show the whole text at its width, as far as the screen allows.
void TFormVisibleMessage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    growWithin(this, {width(), layout()->totalHeightForWidth(width())});
}

void showFirstEntryNotice() {
    if (QFileInfo::exists(kVisibleMessageFile)) return;
    TFormVisibleMessage notice;
    execModal(notice);
    if (!notice.CheckBox1->isChecked()) return;
    QFile marker(kVisibleMessageFile);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Не удалось создать файл " + std::string(kVisibleMessageFile) +
                                 ": " + marker.errorString().toStdString());
}

}  // namespace arm::client
