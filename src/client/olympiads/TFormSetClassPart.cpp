#include "TFormSetClassPart.h"
#include "ui/ModalDialogs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/InputRules.h"
#include "ui/PersonFields.h"

namespace arm::client {

TFormSetClassPart* FormSetClassPart = nullptr;

TFormSetClassPart::TFormSetClassPart(QWidget* parent) : QWidget(parent) {
    setObjectName("FormSetClassPart");
    setWindowTitle("Установить класс участия в в олимпиадах (За какой класс будете выступать)");
    resize(635, 299);
    Panel2 = new QLabel("Класс участия не может быть меньше класса обучения", this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(29);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setStyleSheet("color: blue; font-size: 13px;");
    DBGrid1 = new DatasetGrid(DataForm->dataset("classPart"),
                              {{"id", "№ заявки", 80},
                               {"nameEdu", "Олимпиада", 400},
                               {"classPart", "Класс участия", 110}},
                              this);
    DBGrid1->setObjectName("DBGrid1");
    BitBtn1 =
        windowButton(this, "BitBtn1", "Изменить", "Изменить класс участия в выбранной олимпиаде");
    BitBtn1->setEnabled(false);
    BitBtn2 = windowButton(this, "BitBtn2", "&Закрыть",
                           "Завершить просмотр и изменение класса участия в олимпиадах");
    connect(DBGrid1, &DatasetGrid::CellClick, BitBtn1, [this] { BitBtn1->setEnabled(true); });
    connect(DBGrid1, &DatasetGrid::DoubleClick, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel2);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
    FormSetClassPart = this;
}

TFormSetClassPart::~TFormSetClassPart() {
    if (DataForm != nullptr) DataForm->dataset("classPart").close();
    // Another window may have registered itself since; its pointer must not be cleared by this
    // one.
    if (FormSetClassPart == this) FormSetClassPart = nullptr;
}

void TFormSetClassPart::readData() {
    Dataset& applications = DataForm->dataset("classPart");
    applications.reopenWith("usersID", DataForm->userID);
    DBGrid1->reload();
}

void TFormSetClassPart::BitBtn1Click() {
    const int row = DBGrid1->currentRow();
    if (row < 0) return;
    Dataset& study = DataForm->dataset("classStudy");
    study.reopenWith("usersID", DataForm->userID);
    const int classOfStudy = study.asInteger("classStudy");
    study.close();
    TFormEditClassPart dialog(classOfStudy, this);
    dialog.LabelNameEdu->setText(DBGrid1->datasetModel()->fieldValue(row, "nameEdu").toString());
    dialog.ComboBoxclassStudy->setEditText(
        DBGrid1->datasetModel()->fieldValue(row, "classPart").toString());
    if (execModal(dialog) != QDialog::Accepted) return;
    Dataset& set = DataForm->dataset("classPartSet");
    set.close();
    set.setParam("id", DBGrid1->datasetModel()->fieldValue(row, "id").toInt());
    set.setParam("classPart", dialog.ComboBoxclassStudy->currentText().trimmed().toInt());
    set.execute();
    readData();
}

// Keeps the class of study for the check on closing; the caller sets the olympiad's name and the
// starting class afterwards.
TFormEditClassPart::TFormEditClassPart(int classOfStudy, QWidget* parent)
    : QDialog(parent), classOfStudy_(classOfStudy) {
    setObjectName("FormEditClassPart");
    setWindowTitle("Установить класс участия");
    resize(323, 148);
    LabelNameEdu = new QLabel(this);
    LabelNameEdu->setObjectName("LabelNameEdu");
    LabelNameEdu->setAlignment(Qt::AlignCenter);
    LabelNameEdu->setWordWrap(true);
    LabelNameEdu->setStyleSheet("color: blue;");
    ComboBoxclassStudy = entryBox(this, "ComboBoxclassStudy", classEntries(), 2, "",
                                  "Выбор класса участия", "Выбор класса обучения");
    ComboBoxclassStudy->setStyleSheet("QComboBox { color: blue; font-weight: bold; }");
    BitBtn1 = closingButton(this, "BitBtn1", "Отмена",
                            "Отменить назначение класса участия и закрыть окно назначений", false);
    // Without this, Enter would press the cancel button whenever it had the focus.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = closingButton(this, "BitBtn2", "Установить", "Установить класс участия", true);
    // Laid out by hand: the stretch pushes cancel to the left edge and the confirming button to
    // the right.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelNameEdu);
    layout->addLayout(fieldRows(this, {{"Установить класс участия:", ComboBoxclassStudy}}));
    layout->addLayout(buttons);
}

void TFormEditClassPart::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Set after the base handler, so the choice of class is ready for the keyboard as soon as the
    // dialog is shown.
    ComboBoxclassStudy->setFocus();  // FormShow
}

bool TFormEditClassPart::checkParams() {
    // The class of study is passed as a function, so the rules obtain it by calling back into this
    // dialog and must not outlive it. The scope prefix selects the free function over this member
    // of the same name.
    return arm::client::checkParams(participationClassChecks([this] { return classOfStudy_; }),
                                    {{"classPart", ComboBoxclassStudy}});
}

void TFormEditClassPart::done(int result) {
    // Accepting, cancelling and closing the window all arrive here; a refused result leaves the
    // dialog open for correction.
    if (mayClose(result, [this] { return checkParams(); })) QDialog::done(result);
}

}  // namespace arm::client
