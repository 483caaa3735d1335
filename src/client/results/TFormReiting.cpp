#include "TFormReiting.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/RedRows.h"

namespace arm::client {

TFormReiting* FormReiting = nullptr;

TFormReiting::TFormReiting(QWidget* parent) : QWidget(parent) {
    setObjectName("FormReiting");
    setWindowTitle("Рейтинги регионального этапа");
    resize(876, 299);
    auto* notice =
        new QLabel("Рейтинг не является официальным документом до его утверждения", this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet("color: blue; font-size: 13px;");
    Label1 = new QLabel("Общеобразовательное мероприятие (олимпиада):", this);
    DBLookupComboBox1 = new LookupBox(DataForm->dataset("reitingEdu"), "id", "nameEdu", this);
    DBLookupComboBox1->setObjectName("DBLookupComboBox1");
    DBLookupComboBox1->setToolTip("Выбор олимпиады для просмотра рейтинга");
    DBLookupComboBox1->setCursor(Qt::PointingHandCursor);
    DBGrid1 = new DatasetGrid(DataForm->dataset("reitingView"),
                              {{"id", "", 0},
                               {"fio", "Участник", 300},
                               {"name", "МО", 150},
                               {"nameStatus", "Статус", 300},
                               {"result", "Результат", 90}},
                              this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setColumnHidden(0, true);
    // DBGrid1DrawColumnCell: the pupil's own row white on red.
    DBGrid1->setItemDelegate(new RedRows(
        [this](int row) {
            return DBGrid1->datasetModel()->fieldValue(row, "id").toInt() == DataForm->userID;
        },
        DBGrid1));
    SpeedButton1 = refreshButton(this);
    BitBtn1 = windowButton(this, "BitBtn1", "&Закрыть", "Завершить просмотр рейтингов");
    connect(DBLookupComboBox1, &QComboBox::activated, this,
            [this] { runGuarded([this] { reitingView(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { runGuarded([this] { reitingView(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addWidget(Label1);
    layout->addWidget(DBLookupComboBox1);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttonPanel({BitBtn1}, SpeedButton1));
    FormReiting = this;
}

TFormReiting::~TFormReiting() {
    // The window may outlive DataForm, so the pointer is tested before the datasets are reached.
    if (DataForm != nullptr) {
        DataForm->dataset("reitingView").close();
        DataForm->dataset("reitingEdu").close();
    }
    // A newer window may have taken over the pointer, and then it must stay.
    if (FormReiting == this) FormReiting = nullptr;
}

void TFormReiting::FormCreate() {
    Dataset& olympiads = DataForm->dataset("reitingEdu");
    olympiads.close();
    olympiads.open();
    // The box is refilled after the dataset is opened and before an index is set. With three
    // olympiads index 0 is selected, with none -1, meaning no choice.
    DBLookupComboBox1->reload();
    DBLookupComboBox1->setCurrentIndex(olympiads.recordCount() > 0 ? 0 : -1);
    reitingView();
}

void TFormReiting::reitingView() {
    Dataset& rating = DataForm->dataset("reitingView");
    // Closing first drops the previous rows, so that open() runs with the new parameters; the grid
    // is reloaded last, once the new rows are there.
    rating.close();
    rating.setParam("eduID", DBLookupComboBox1->keyValue());
    rating.setParam("levelolimpID", 3);
    rating.open();
    DBGrid1->reload();
}

}  // namespace arm::client
