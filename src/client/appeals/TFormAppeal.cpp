#include "TFormAppeal.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "data/DocumentServer.h"
#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"
#include "ui/Shell.h"
#include "ui/TransferProgress.h"

namespace arm::client {

TFormAppeal* FormAppeal = nullptr;

namespace {

// This is 52428800 bytes. A file of exactly this size still passes, because the check refuses only
// larger ones.
constexpr qint64 kLargestFile = 50 * 1024 * 1024;

}  // namespace

TFormAppeal::TFormAppeal(QWidget* parent)
    : AppealWindow("FormAppeal",
                   "Подача апелляции по результатам проверки конкурсной работы регионального этапа",
                   QSize(635, 225),
                   "Будьте предельно внимательны! Подать апелляцию по общеобразовательному "
                   "мероприятию возможно только один раз",
                   parent) {
    BitBtn2 = handButton(this, "BitBtn2", "Выбрать файл с апелляцией", "Выбрать файл с апелляцией");
    BitBtn3 = handButton(this, "BitBtn3", "Загрузить файл апелляции на сервер",
                         "Подать апелляцию (загрузить файл на сервер)");
    BitBtn3->setEnabled(false);
    Label3 = new QLabel("Файл апелляции не выбран", this);
    Label3->setObjectName("Label3");
    Label3->setWordWrap(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    BitBtn1 = handButton(this, "BitBtn1", "&Закрыть", "Завершить подачу претензии");
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn3Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    auto* commands = new QHBoxLayout;
    commands->addWidget(BitBtn2);
    commands->addWidget(BitBtn3);
    commands->addStretch();
    layout_->addLayout(commands);
    layout_->addWidget(Label3, 1);
    layout_->addWidget(ProgressBar1);
    layout_->addLayout(buttonPanel({BitBtn1}));
    FormAppeal = this;
}

TFormAppeal::~TFormAppeal() {
    // The global is cleared only while it still points here, so destroying an older window does
    // not wipe the pointer to a newer one.
    if (FormAppeal == this) FormAppeal = nullptr;
}

void TFormAppeal::FormCreate() {
    openOlympiads();
}

void TFormAppeal::BitBtn2Click() {
    const QString chosen = Shell::openFileName(this, "Выбор файла апелляции в формате MS Word",
                                               "Фалы MS Word (*.docx)");
    // A cancelled dialog keeps the earlier choice, its label and the button's state.
    if (chosen.isEmpty()) return;
    fileName = chosen;
    BitBtn3->setEnabled(true);
    Label3->setText("Выбран файл: " + fileName);
}

// User 12, period 3, olympiad 7 and a file "Claim.v2.DOCX" give "12_3_7.DOCX": suffix() takes what
// follows the last dot, and the pupil's own file name is dropped.
QString TFormAppeal::storedName(int user, int period, int olympiad, const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return QString("%1_%2_%3").arg(user).arg(period).arg(olympiad) +
           (suffix.isEmpty() ? QString() : "." + suffix);
}

void TFormAppeal::BitBtn3Click() {
    if (!checkRegion()) {
        MessageBox::information("Вы не принимали участие в региональном этапе этой олимпиады");
        return;
    }
    if (checkAppeal()) {
        MessageBox::information("Вы уже подавали апелляцию по этой олимпиаде");
        return;
    }
    // Read only: the upload never changes the pupil's file.
    QFile file(fileName);
    // The file may have been moved or locked since it was chosen, so it is opened here to find
    // that out and to get its size. It is closed again because uploadAppeal takes the path, not
    // this handle.
    if (!file.open(QIODevice::ReadOnly))
        throw RequestError(("Не удалось открыть файл " + fileName).toStdString());
    const qint64 size = file.size();
    file.close();
    if (size > kLargestFile) {
        MessageBox::error("Размер файла \n\r" + fileName +
                          "\n\r превышает 50 мегабайт и не может быть загружен на сервер.");
        return;
    }
    Dataset& period = DataForm->dataset("activePeriod");
    period.close();
    period.open();
    // The id becomes the middle part of the stored name; an empty result gives 0.
    const int periodID = period.recordCount() > 0 ? period.asInteger("id") : 0;
    period.close();
    // The server records the appeal once the file is stored in full, and only then.
    try {
        uploadAppeal(DataForm->settings().documentBaseUrl() + "hostAppeal.php",
                     DataForm->settings(), DataForm->connection().sessionToken(), fileName,
                     storedName(DataForm->userID, periodID, olympiad(), fileName),
                     progressOf(ProgressBar1));
    } catch (...) {
        // The bar is emptied on failure too. The exception then goes on unchanged, which also
        // skips the success message below.
        ProgressBar1->setValue(0);
        throw;
    }
    ProgressBar1->setValue(0);
    // The message box blocks this method until it is dismissed, so pending events are handled
    // first to let the emptied bar repaint.
    QApplication::processEvents();
    MessageBox::information("Файл апелляции отправлен на сервер.");
}

}  // namespace arm::client
