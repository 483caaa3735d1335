#include "TFormNetSelect.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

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

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("BitBtn1");
    ok->setToolTip("Назначить сеть для работы");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    cancel->setObjectName("BitBtn2");
    cancel->setToolTip("Отмена назначения и закрытие окна");
    for (auto* b : {ok, cancel}) b->setCursor(Qt::PointingHandCursor);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

int TFormNetSelect::choice() const {
    // The numbers match TDataForm::selectNetwork, where 1 means the intranet and any other value
    // the internet.
    return intranet->isChecked() ? 1 : 0;
}

}  // namespace arm::client
