#include "TFormTestUserView.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "core/test_report.h"
#include "data/TDataForm.h"
#include "ui/DialogParts.h"
#include "ui/ErrorHandling.h"

namespace arm::client {

TFormTestUserView* FormTestUserView = nullptr;

namespace {

// Copies a result query into plain rows, so the report does not depend on an open data set. The
// data set is closed before its parameters change so that open runs the query for this test and
// user, and closed again once the rows are copied. A test without results gives an empty vector.
std::vector<ResultRow> rowsOf(Dataset& dataset, int test) {
    dataset.close();
    dataset.setParam("idThemeLearning", test);
    dataset.setParam("userID", DataForm->userID);
    dataset.open();
    std::vector<ResultRow> rows;
    for (dataset.first(); !dataset.eof(); dataset.next())
        rows.push_back(
            {dataset.asString("BodyQuestion").toStdString(), dataset.asFloat("estimate")});
    dataset.close();
    return rows;
}

}  // namespace

TFormTestUserView::TFormTestUserView(QWidget* parent) : QWidget(parent) {
    setObjectName("FormTestUserView");
    setWindowTitle("Просмотр индивидуальных результатов тестирования");
    resize(635, 384);
    const QString notice =
        "В период проведения тестирования просмотр индивидуальных результатов по теме "
        "тестирования невозможен до окончания тестирования в регионе";
    StaticText1 = new QLabel(notice, this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setToolTip(notice);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setStyleSheet("color: blue; font-size: 13px;");
    auto* label = new QLabel("Выберите тест для просмотра индивидуальных результатов:", this);
    label->setObjectName("Label1");
    DBLookupComboBox1 = new LookupBox(DataForm->dataset("testViewResult"), "Id", "BodyTheme", this);
    DBLookupComboBox1->setObjectName("DBLookupComboBox1");
    DBLookupComboBox1->setToolTip("Выбор пройденного теста для просмотра результатов");
    connect(DBLookupComboBox1, &QComboBox::activated, this,
            [this] { runGuarded([this] { createHTML(); }); });
    WebBrowser1 = new HtmlView(this);
    WebBrowser1->setObjectName("WebBrowser1");
    SpeedButton1 = refreshButton(this);
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { runGuarded([this] { createHTML(); }); });
    BitBtn1 = windowButton(this, "BitBtn1", "&Закрыть",
                           "Завершить просмотр индивидуальных результатов тестирования");
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StaticText1);
    layout->addWidget(label);
    layout->addWidget(DBLookupComboBox1);
    layout->addWidget(WebBrowser1, 1);
    layout->addLayout(buttonPanel({BitBtn1}, SpeedButton1));
    FormTestUserView = this;
}

TFormTestUserView::~TFormTestUserView() {
    // FormClose: the datasets are closed and the global reference cleared.
    if (DataForm != nullptr) {
        DataForm->dataset("testViewResultGet").close();
        DataForm->dataset("testViewResult").close();
    }
    // The global holds the window constructed last. The comparison keeps an older window,
    // destroyed after a newer one was made, from clearing the newer one's pointer.
    if (FormTestUserView == this) FormTestUserView = nullptr;
}

// The query takes the user's id under two parameter names, and both must be set before open. The
// box is reloaded only after the data set is open, since its entries come from there.
void TFormTestUserView::FormCreate() {
    Dataset& tests = DataForm->dataset("testViewResult");
    tests.close();
    tests.setParam("usersID", DataForm->userID);
    tests.setParam("usersID1", DataForm->userID);
    tests.open();
    tests.first();
    DBLookupComboBox1->reload();
    // With no finished tests the selection is -1, and createHTML still runs, so the browser gets a
    // page in that case too.
    DBLookupComboBox1->setCurrentIndex(tests.recordCount() > 0 ? 0 : -1);
    createHTML();
}

int TFormTestUserView::keyValue() const {
    return DBLookupComboBox1->keyValue();
}

void TFormTestUserView::createHTML() {
    const int test = keyValue();
    const auto choice = rowsOf(DataForm->dataset("testViewResultGet"), test);
    const auto free = rowsOf(DataForm->dataset("testViewResultFree"), test);
    // The marks use the system locale's decimal separator, a comma in a Russian locale. toLatin1
    // returns 0 for a character outside Latin-1, and the call below then falls back to a point.
    const char separator = QLocale().decimalPoint().at(0).toLatin1();
    html_ = QString::fromStdString(
        resultsReport(choice, free, DataForm->settings().documentBaseUrl().toStdString(),
                      separator == 0 ? '.' : separator));
    WebBrowser1->write(html_);
}

}  // namespace arm::client
