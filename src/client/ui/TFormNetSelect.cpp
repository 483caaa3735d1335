#include "TFormNetSelect.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/DialogParts.h"

namespace arm::client {

TFormNetSelect::TFormNetSelect(QWidget* parent) : QDialog(parent) {
    setObjectName("FormNetSelect");
    setWindowTitle("Выбор сети");
    auto* group = new QGroupBox("Сеть:", this);
    group->setObjectName("RadioGroup1");
    internet = new QRadioButton("Интернет", group);
    intranet = new QRadioButton("Интрасеть \"Тевмир\"", group);
    auto* columns = new QGridLayout(group);
    columns->addWidget(internet, 0, 0);
    columns->addWidget(intranet, 0, 1);
    internet->setChecked(true);

    auto* ok = closingButton(this, "BitBtn1", "OK", "Назначить сеть для работы", true);
    auto* cancel =
        closingButton(this, "BitBtn2", "Отмена", "Отмена назначения и закрытие окна", false);
    for (auto* b : {ok, cancel}) b->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttonPanel({ok, cancel}));
}

int TFormNetSelect::choice() const {
    return intranet->isChecked() ? 1 : 0;
}

}  // namespace arm::client
