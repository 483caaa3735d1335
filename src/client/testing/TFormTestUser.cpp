/*
 * Lets the pupil pick one test from the data set passed to the constructor, and reports the choice
 * by its id. The lookup box is filled again each time the dialog is shown, and picking an entry
 * also moves the data set to that row. Closing the dialog only accepts or rejects, so starting the
 * chosen test is left to the caller, who reads the id through keyValue.
 */
#include "TFormTestUser.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/Dataset.h"

namespace arm::client {

TFormTestUser::TFormTestUser(Dataset& themelearning, QWidget* parent)
    : QDialog(parent), themes_(themelearning) {
    setObjectName("FormTestUser");
    setWindowTitle("Выбор теста");
    resize(645, 177);
    StaticText1 = new QLabel(
        "Прохождение теста возможно только один раз. Если Вы начнете тестирование и прекратите "
        "прохождение теста, не нажав кнопку “Сохранить” , то это будет считаться, что Вы прошли "
        "тест, даже если Вы не ответили ни на один вопрос (будут записаны нулевые баллы на не "
        "отвеченные вопросы).",
        this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticText1->setStyleSheet("color: blue;");
    StaticText1->setFixedHeight(84);
    auto* label = new QLabel("Доступные тесты:", this);
    label->setObjectName("Label1");
    DBLookupComboBox1 = new LookupBox(themes_, "Id", "BodyTheme", this);
    DBLookupComboBox1->setObjectName("DBLookupComboBox1");
    DBLookupComboBox1->setToolTip(
        "Выбор теста для прохождения. Отображаются только доступные и не пройденные тесты.");
    // The list index is used as the record number, so the box must hold the rows in data set
    // order: picking the third entry passes 2 to setRecNo. An index of -1 means the selection was
    // cleared, and the current row then stays where it was.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0) themes_.setRecNo(row);  // the chosen test is the current row
    });
    BitBtn1 = new QPushButton("Начать тестирование", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setToolTip("Начать прохождение теста. Прохождение теста займет некоторое время");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Отмена", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setToolTip("Отказ от прохождения теста и закрытие окна выбора");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StaticText1);
    layout->addWidget(label);
    layout->addWidget(DBLookupComboBox1);
    layout->addLayout(buttons);
}

// Qt also sends a show event when a minimised window is restored, so the list can be reloaded
// while the dialog is already in use.
void TFormTestUser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormTestUser::FormShow() {
    DBLookupComboBox1->reload();
    // A disabled box cannot take the keyboard focus, so it goes to the cancel button instead. The
    // check comes after reload so that it sees the box's new state.
    if (DBLookupComboBox1->isEnabled()) {
        DBLookupComboBox1->setFocus();
    } else {
        BitBtn2->setFocus();
    }
}

void TFormTestUser::setKeyValue(int id) {
    DBLookupComboBox1->reload();
    DBLookupComboBox1->setKeyValue(id);
}

int TFormTestUser::keyValue() const {
    return DBLookupComboBox1->keyValue();
}

}  // namespace arm::client
