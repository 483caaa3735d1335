#include "TFormMentorEdit.h"
#include "ui/ModalDialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"
#include "ui/InputRules.h"
#include "ui/PersonFields.h"

namespace arm::client {
namespace {}  // namespace

TFormMentorEdit::TFormMentorEdit(QWidget* parent) : QDialog(parent) {
    setObjectName("FormMentorEdit");
    setWindowTitle("Изменение сведений о наставнике");
    resize(658, 404);
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setStyleSheet("color: blue;");
    DBLookupComboBox1 = new LookupBox(DataForm->dataset("mentorType"), "id", "namementor", this);
    DBLookupComboBox1->setObjectName("DBLookupComboBox1");
    Editsurname =
        textField(this, "Editsurname", 32,
                  "Введите фамилию наставника на кириллице (русской раскладке "
                  "клавиатуры). Латиница и цифры не допустимы. Разрешено "
                  "использование дефиса",
                  "Введите фамилию наставника на кириллице - русской раскладке клавиатуры");
    Editname = textField(this, "Editname", 32,
                         "Введите имя наставника на кириллице - русской раскладке клавиатуры. "
                         "Латиница и цифры не допустимы. Разрешено использование дефиса",
                         "Введите имя наставника на кириллице - русской раскладке клавиатуры");
    Editpatronymic = textField(
        this, "Editpatronymic", 32,
        "Введите отчество наставника на кириллице (русской раскладке клавиатуры). Латиница и "
        "цифры не допустимы. Разрешено использование дефиса",
        "Введите отчество наставника на кириллице - русской раскладке клавиатуры");
    const QString placeHint = "Введите или выберите из списка место работы наставника";
    EditplaceOfwork = textField(this, "EditplaceOfwork", 128, placeHint, placeHint);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    SpeedButton1->setStyleSheet("font-weight: bold;");
    SpeedButton1->setToolTip(
        "Список ОО (школ) Вашего муниципального образования для выбора места работы");
    const QString postHint = "Введите должность наставника";
    EditpostWork = textField(this, "EditpostWork", 64, postHint, postHint);
    EditPhone = textField(this, "EditPhone", 32, "Номер телефона наставника",
                          "Введите номер телефона наставника");
    EditEmail = textField(this, "EditEmail", 128, "Адрес электронной почты наставника",
                          "Введите адрес электронной почты наставника");
    fitPrompts({Editsurname, Editname, Editpatronymic, EditplaceOfwork, EditpostWork, EditPhone,
                EditEmail});
    BitBtn1 =
        closingButton(this, "BitBtn1", "Сохранить", "Сохранить в БД сведения о наставнике", true);
    BitBtn2 =
        closingButton(this, "BitBtn2", "Отмена",
                      "Отмена всех изменений и закрытие формы редактирования сведений", false);
    BitBtn2->setAutoDefault(false);
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { runGuarded([this] { SpeedButton1Click(); }); });

    // Live marking: each name field and the place of work mark themselves; the post, phone and
    // e-mail changes mark the post (EditpostWorkChange).
    const auto mark = [this](QLineEdit* field) {
        CheckSymbol(field, BitBtn1, SaveRule::EnabledUnlessEmpty);
    };
    for (QLineEdit* field : {Editsurname, Editname, Editpatronymic, EditplaceOfwork})
        connect(field, &QLineEdit::textChanged, this, [mark, field] { mark(field); });
    for (QLineEdit* field : {EditpostWork, EditPhone, EditEmail})
        connect(field, &QLineEdit::textChanged, this, [this, mark] { mark(EditpostWork); });

    auto* place = new QHBoxLayout;
    place->addWidget(EditplaceOfwork, 1);
    place->addWidget(SpeedButton1);
    auto* placeRow = new QWidget(this);
    placeRow->setLayout(place);
    place->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addLayout(fieldRows(this, {{"Тип наставника:", DBLookupComboBox1, true},
                                       {"Фамилия:", Editsurname},
                                       {"Имя:", Editname},
                                       {"Отчество:", Editpatronymic},
                                       {"Место работы:", placeRow},
                                       {"Должность:", EditpostWork},
                                       {"Телефон:", EditPhone},
                                       {"E_Mail:", EditEmail}}));
    layout->addLayout(requiredNote(this));
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

void TFormMentorEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Called after the base handler, and on every show, so the surname has the focus each time the
    // dialog appears.
    FormShow();
}

void TFormMentorEdit::FormShow() {
    Editsurname->setFocus();
}

bool TFormMentorEdit::checkParams() {
    // The qualified name is needed: inside the class, plain checkParams would find this member and
    // hide the free function. The keys pair each rule with its input; the mentor type, phone and
    // e-mail are not passed in, so no refusal can come from them here.
    return arm::client::checkParams(mentorChecks(), {{"surname", Editsurname},
                                                     {"name", Editname},
                                                     {"patronymic", Editpatronymic},
                                                     {"placeOfwork", EditplaceOfwork},
                                                     {"postWork", EditpostWork}});
}

void TFormMentorEdit::done(int result) {
    // QDialog sends accept, reject and the window's close button through done, so this one
    // override covers them all. When mayClose returns false the base call is skipped and the
    // dialog stays open with its input intact.
    if (mayClose(result, [this] { return checkParams(); })) QDialog::done(result);
}

void TFormMentorEdit::SpeedButton1Click() {
    TFormSchoolMO picker(this);
    picker.resize(1500, picker.height());
    picker.ListBox1->clear();
    Dataset& schools = DataForm->dataset("schoolMO");
    schools.reopenWith("usersID", DataForm->userID);
    for (schools.first(); !schools.eof(); schools.next())
        picker.ListBox1->addItem(schools.asString("fullname"));
    schools.close();
    if (execModal(picker) != QDialog::Accepted) return;
    const QString school = picker.chosenSchool();
    if (!school.isEmpty()) EditplaceOfwork->setText(school);
}

TFormSchoolMO::TFormSchoolMO(QWidget* parent) : QDialog(parent) {
    setObjectName("FormSchoolMO");
    setWindowTitle("Список ОО (школ) Вашего муниципального образования для выбора места работы");
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setStyleSheet("QListWidget::item { min-height: 19px; }");
    BitBtn1 = closingButton(this, "BitBtn1", "Выбрать",
                            "Выбрать ОО (школу) в качестве места работы", true);
    BitBtn2 =
        closingButton(this, "BitBtn2", "Отмена", "Отменить выбор и закрыть окно выбора", false);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(buttonPanel({BitBtn1, BitBtn2}));
}

// Only a row the pupil selected counts: the list's current row alone is no choice, since the
// list makes its first row current as soon as it takes the focus.
QString TFormSchoolMO::chosenSchool() const {
    // Single selection allows at most one item, so the first is the whole choice; the test for
    // empty must come before first().
    const auto selected = ListBox1->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

}  // namespace arm::client
