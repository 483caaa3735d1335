#include "TFormdiplom.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/DocumentServer.h"
#include "data/TDataForm.h"
#include "diploma/picture_file.h"
#include "diploma/templates.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"
#include "ui/Shell.h"
#include "ui/StatusNote.h"
#include "ui/TransferProgress.h"

namespace arm::client {

TFormdiplom* Formdiplom = nullptr;

namespace {

// The wait cursor for as long as a long step lasts, whatever way it ends.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so a copy would restore twice and take off a cursor
    // set elsewhere.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// BitBtn3Click reads the extension out of the chosen entry, so each one must keep its "*.ext"
// pattern.
const QString kPictureTypes =
    "Изображение JPEG (*.jpg *.jpeg);;Изображение PNG (*.png);;Точечный рисунок BMP (*.bmp)";

}  // namespace

TFormdiplom::TFormdiplom(QWidget* parent) : QWidget(parent) {
    setObjectName("Formdiplom");
    setWindowTitle("Дипломы (сертификаты) участника регионального этапа олимпиады");
    // Tall enough for the page shown whole; a smaller main window gives it what it has.
    resize(858, 900);
    Label1 = new QLabel("Общеобразовательные мероприятия (олимпиады):", this);
    // One row per participation: an olympiad taken in two years gives two documents.
    DBLookupComboBox1 = new LookupBox(DataForm->dataset("diplom"), "idApp", "EduName", this);
    DBLookupComboBox1->setObjectName("DBLookupComboBox1");
    BitBtn2 = handButton(this, "BitBtn2", "Сформировать");
    BitBtn2->setFixedSize(145, 31);
    BitBtn4 = handButton(this, "BitBtn4", "Показать весь докумет");
    BitBtn5 = handButton(this, "BitBtn5", "Масштаб 100%");
    BitBtn6 = handButton(this, "BitBtn6", "По ширине окна");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    Image1 = new PictureView;
    Image1->setObjectName("Image1");
    ScrollBox1->setWidget(Image1);
    ScrollBox1->installEventFilter(this);
    BitBtn3 = handButton(this, "BitBtn3", "Сохранить");
    BitBtn1 = handButton(this, "BitBtn1", "&Закрыть");
    for (QPushButton* b : {BitBtn3, BitBtn4, BitBtn5, BitBtn6}) b->setEnabled(false);

    const auto guarded = [this](void (TFormdiplom::*handler)()) {
        return [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(BitBtn2, &QPushButton::clicked, this, guarded(&TFormdiplom::BitBtn2Click));
    connect(BitBtn3, &QPushButton::clicked, this, guarded(&TFormdiplom::BitBtn3Click));
    connect(BitBtn4, &QPushButton::clicked, this, guarded(&TFormdiplom::BitBtn4Click));
    connect(BitBtn5, &QPushButton::clicked, this, guarded(&TFormdiplom::BitBtn5Click));
    connect(BitBtn6, &QPushButton::clicked, this, guarded(&TFormdiplom::BitBtn6Click));
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    auto* commands = new QHBoxLayout;
    for (QPushButton* b : {BitBtn2, BitBtn4, BitBtn5, BitBtn6}) commands->addWidget(b);
    commands->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DBLookupComboBox1);
    layout->addLayout(commands);
    layout->addWidget(ProgressBar1);
    layout->addWidget(ScrollBox1, 1);
    layout->addLayout(buttonPanel({BitBtn3, BitBtn1}));
    Formdiplom = this;
}

TFormdiplom::~TFormdiplom() {
    if (DataForm != nullptr) DataForm->dataset("diplom").close();
    if (Formdiplom == this) Formdiplom = nullptr;
}

void TFormdiplom::FormCreate() {
    Dataset& list = DataForm->dataset("diplom");
    list.reopenWith("userID", DataForm->userID);
    DBLookupComboBox1->reload();
    DBLookupComboBox1->setCurrentIndex(list.recordCount() > 0 ? 0 : -1);
}

// The box's key is the participation, so the olympiad has to be read from the row's id field; two
// rows may give the same one.
int TFormdiplom::chosenEvent() const {
    return DBLookupComboBox1->chosenField("id").toInt();
}

// Decides whether a document may be made. An olympiad marked as primary school passes at once,
// without the works being counted; any other needs at least one work on record. So
// ElementarySchool 1 gives true, while 0 with kol 0 gives false. An olympiad without a record in
// diplomElementary is treated as not primary. Each dataset is closed as soon as its answer is
// read.
bool TFormdiplom::checkLoadWork() {
    const int event = chosenEvent();
    Dataset& kind = DataForm->dataset("diplomElementary");
    kind.close();
    kind.setParam("id", event);
    kind.open();
    const bool primarySchool = kind.recordCount() > 0 && kind.asInteger("ElementarySchool") != 0;
    kind.close();
    if (primarySchool) return true;
    Dataset& works = DataForm->dataset("diplomWorkCount");
    works.close();
    works.setParam("userID", DataForm->userID);
    works.setParam("eduID", event);
    works.open();
    const bool onRecord = works.recordCount() > 0 && works.asInteger("kol") > 0;
    works.close();
    return onRecord;
}

// Drops the first character of the path, so "/a/b.jpg" adds "a/b.jpg" to the base address. A path
// without a leading slash would lose a real letter.
QString TFormdiplom::templateUrl(const QString& path) const {
    return DataForm->settings().documentBaseUrl() + path.mid(1);
}

// Besides returning the address it sets who and titleDoc, so it has to run before texts() is
// called.
QString TFormdiplom::getNameCanvas(int status) {
    // A status with no document of its own gets no title either, never the previous one's.
    const diploma::Standing standing = diploma::standingOf(status);
    who = standing.who;
    titleDoc = standing.titleDoc;
    return templateUrl(diploma::templatePath(chosenEvent(), false, status));
}

QString TFormdiplom::getNameCanvasOlympic(int status) {
    // The primary-school templates carry the title and the standing themselves.
    who.clear();
    return templateUrl(diploma::templatePath(chosenEvent(), true, status));
}

// Reads the current record of diplomOne, which must therefore still be open. The number joins
// olympiad, user and year: 57, 340 and 2020 give "57-340-2020". The Olympic layout takes the
// olympiad from the record instead of the chosen row.
diploma::Texts TFormdiplom::texts(diploma::Layout layout) const {
    const Dataset& one = DataForm->dataset("diplomOne");
    const QString year = one.asString("year");
    const int event =
        layout == diploma::Layout::Olympic ? one.asInteger("educationlListID") : chosenEvent();
    return {
        .titleDoc = titleDoc,
        .who = who,
        .eventName = DBLookupComboBox1->currentText(),
        .className = one.asString("class"),
        .surname = one.asString("surname"),
        .namepatr = one.asString("namepatr"),
        .fullname = one.asString("fullname"),
        .number = QString("%1-%2-%3").arg(event).arg(DataForm->userID).arg(year),
        .place = DataForm->settings().organisationCity + ", " + year + " г.",
    };
}

void TFormdiplom::BitBtn2Click() {
    if (!checkLoadWork()) {
        MessageBox::error(
            "Отсутствует Ваша конкурсная работа.\n\rФормирование диплома (сертификата) не "
            "возможно.");
        return;
    }
    Dataset& one = DataForm->dataset("diplomOne");
    one.close();
    one.setParam("idApp", DBLookupComboBox1->keyValue());
    one.open();
    // The wait is over, and the cursor normal, before the failure is told.
    QString failure;
    {
        BusyCursor busy;
        // Only reading the record and making the picture are caught here; an exception from the
        // checks or from open() goes up to runGuarded.
        try {
            const int status = one.asInteger("statusparticipantID");
            const bool primarySchool = one.asInteger("ElementarySchool") != 0;
            const QString url =
                primarySchool ? getNameCanvasOlympic(status) : getNameCanvas(status);
            // The address is worked out in a statement of its own, because that step also sets the
            // standing that showDocument() draws.
            showDocument(url, diploma::layoutFor(chosenEvent(), primarySchool));
        } catch (const std::exception& e) {
            failure = QString("При считывании файла из БД возникла ошибка: ") + e.what();
        }
    }
    if (!failure.isEmpty()) MessageBox::error(failure);
    one.close();
    // Reached after a failure too; with no picture yet, saving and the two fitting commands return
    // early.
    for (QPushButton* b : {BitBtn3, BitBtn4, BitBtn5, BitBtn6}) b->setEnabled(true);
}

// The picture shown stays as it was when the template cannot be fetched or read.
void TFormdiplom::showDocument(const QString& url, diploma::Layout layout) {
    QByteArray bytes;
    try {
        bytes = httpGet(url, DataForm->settings(), progressOf(ProgressBar1));
    } catch (...) {
        ProgressBar1->setValue(0);
        throw;
    }
    ProgressBar1->setValue(0);
    QImage picture = diploma::decodeTemplate(bytes);
    bytes.clear();
    if (picture.isNull())
        throw std::runtime_error(("файл " + url + " не является изображением JPEG").toStdString());
    diploma::draw(picture, layout, texts(layout));
    Image1->setPicture(std::move(picture));
    refit();
}

void TFormdiplom::scaleView(double k) {
    const QSize own = Image1->picture().size();
    Image1->setAutoSize(false);
    // Rounded to the nearest whole pixel, halves to even.
    Image1->resize(static_cast<int>(std::lrint(own.width() * k)),
                   static_cast<int>(std::lrint(own.height() * k)));
}

// The page is fitted into the box's room without scroll bars: whole, or to the width with the
// vertical scroll bar taken off when the page is taller than the box.
void TFormdiplom::refit() {
    const QSize own = Image1->picture().size();
    if (fit_ == Fit::Own || own.isEmpty()) return;
    const QSize room = ScrollBox1->maximumViewportSize();
    if (fit_ == Fit::Whole) {
        scaleView(
            std::min(double(room.width()) / own.width(), double(room.height()) / own.height()));
        return;
    }
    int width = room.width();
    if (std::lrint(double(own.height()) * width / own.width()) > room.height())
        width -= ScrollBox1->verticalScrollBar()->sizeHint().width();
    scaleView(double(width) / own.width());
}

bool TFormdiplom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBox1 && event->type() == QEvent::Resize) refit();
    return QWidget::eventFilter(watched, event);
}

void TFormdiplom::BitBtn4Click() {
    fit_ = Fit::Whole;
    refit();
}

void TFormdiplom::BitBtn5Click() {
    fit_ = Fit::Own;
    Image1->setAutoSize(true);
}

void TFormdiplom::BitBtn6Click() {
    fit_ = Fit::Width;
    refit();
}

// The document is written at the template's full resolution, whatever the view's scale.
void TFormdiplom::BitBtn3Click() {
    if (Image1->picture().isNull()) return;
    QString type;
    QString name =
        Shell::saveFileName(this, "Сохранение диплома (сертификата)", {}, kPictureTypes, &type);
    if (name.isEmpty()) return;
    // The chosen type's first extension, "jpg" for the first type.
    const QString extension = QRegularExpression(R"(\*\.(\w+))").match(type).captured(1);
    name = diploma::withPictureExtension(name, extension.isEmpty() ? "jpg" : extension);
    QString failure;
    {
        BusyCursor busy;
        failure = diploma::writePicture(Image1->picture(), name);
    }
    if (!failure.isEmpty()) return MessageBox::error(failure);
    noteInStatusBar("Диплом сохранён: " + QDir::toNativeSeparators(name));
}

}  // namespace arm::client
