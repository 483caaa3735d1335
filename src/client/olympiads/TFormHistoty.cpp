#include "TFormHistoty.h"

#include <QVBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/RedRows.h"

namespace arm::client {

TFormHistoty* FormHistoty = nullptr;

TFormHistoty::TFormHistoty(QWidget* parent) : QWidget(parent) {
    setObjectName("FormHistoty");
    setWindowTitle("История участия в общеобразовательных мероприятиях (олимпиадах)");
    resize(885, 299);
    DBGrid1 = new DatasetGrid(DataForm->dataset("history"),
                              {{"name", "Учебный год", 110},
                               {"nameEdu", "Олимпиада", 280},
                               {"nameLevel", "Этап", 130},
                               {"result", "Результат", 90},
                               {"nameStatus", "Статус", 110},
                               {"statusparticipantID", "Код статуса", 95}},
                              this);
    DBGrid1->setObjectName("DBGrid1");
    // DBGrid1DrawColumnCell: victories white on red in every cell.
    DBGrid1->setItemDelegate(new RedRows(
        [this](int row) {
            return checkVictory(
                DBGrid1->datasetModel()->fieldValue(row, "statusparticipantID").toInt());
        },
        DBGrid1));
    BitBtn1 = windowButton(this, "BitBtn1", "&Закрыть",
                           "Завершить просмотр истории участия и закрыть окно");
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttonPanel({BitBtn1}));
    FormHistoty = this;
}

TFormHistoty::~TFormHistoty() {
    if (DataForm != nullptr) DataForm->dataset("history").close();
    // Cleared only while it still points here, so a newer window that took over the pointer stays
    // registered.
    if (FormHistoty == this) FormHistoty = nullptr;
}

void TFormHistoty::FormCreate() {
    Dataset& history = DataForm->dataset("history");
    history.reopenWith("userID", DataForm->userID);
    DBGrid1->reload();
}

bool TFormHistoty::checkVictory(int element) {
    static const int victory[] = {5, 6, 7, 10, 11, 12};
    // Status 7 is found and gives true; 8 matches nothing and gives false.
    for (int v : victory)
        if (element == v) return true;
    return false;
}

}  // namespace arm::client
