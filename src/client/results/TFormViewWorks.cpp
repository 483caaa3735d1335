#include "TFormViewWorks.h"
#include "ui/ModalDialogs.h"

#include "TFormConclusion.h"
#include "data/TDataForm.h"
#include "ui/Shell.h"

namespace arm::client {

TFormViewOriginal* FormViewOriginal = nullptr;
TFormViewTested* FormViewTested = nullptr;
TFormViewConclusion* FormViewConclusion = nullptr;

namespace {

const char* const kEmptyTail =
    " Возможные причины:\n\r1. Конкурсные работы не были загружены в БД.\n\r2. Конкурсные работы "
    "не подвергались автоматизированной проверке экспертами.\n\r3. Конкурсные работы перемещены в "
    "архив.\n\r4. Возможны другие причины.";

const QString kTestedEmpty = QString("Список проверенных работ пуст.") + kEmptyTail;
const QString kConclusionsEmpty = QString("Список экспертных заключений пуст.") + kEmptyTail;

}  // namespace

// The link is requested first and the browser opened only with the reply, so an exception from the
// request means that nothing opens.
void openWork(const QString& path) {
    const auto reply = DataForm->operation("workLink", {{"path", path.toStdString()}});
    Shell::openUrl(DataForm->settings().documentBaseUrl() +
                   QString::fromStdString(reply.value("url", "")));
}

// The descriptor is filled by position, so the order of its entries matters. The user key is
// spelled userID here but user_ID in the other two windows, and this one gives no text of its own
// for an empty list.
TFormViewOriginal::TFormViewOriginal(QWidget* parent)
    : WorkListWindow({"FormViewOriginal",
                      "Просмотр оригиналов конкурсных работ олимпиад регионального этапа",
                      "viewOrig",
                      "userID",
                      {{"name", "Учебный год", 110},
                       {"nameEdu", "Олимпиада", 300},
                       {"result", "Результат", 100}},
                      "Открыть выбранный файд для просмотра",
                      "Завершить просмотр конкурсных работ",
                      {}},
                     parent) {
    FormViewOriginal = this;
}

TFormViewOriginal::~TFormViewOriginal() {
    if (FormViewOriginal == this) FormViewOriginal = nullptr;
}

void TFormViewOriginal::BitBtn2Click() {
    openWork("untestedwork/" + selected("PrefixEncrypt").toString() + "_" +
             selected("educationlListID").toString() + "_" + selected("periodID").toString() + "_" +
             QString::number(DataForm->userID) + "_1.PDF");
}

TFormViewTested::TFormViewTested(QWidget* parent)
    : WorkListWindow({"FormViewTested",
                      "Просмотр проверенных конкурсных работ регионального этапа",
                      "viewTestWork",
                      "user_ID",
                      {{"name", "Учебный год", 110}, {"nameEdu", "Олимпиада", 500}},
                      "Открыть выбранный файд для просмотра",
                      "Завершить просмотр конкурсных работ",
                      kTestedEmpty},
                     parent) {
    FormViewTested = this;
}

TFormViewTested::~TFormViewTested() {
    if (FormViewTested == this) FormViewTested = nullptr;
}

// Here the row holds the file name itself, so only the folder is put before it.
void TFormViewTested::BitBtn2Click() {
    openWork("testedwork/" + selected("bodyFile").toString());
}

TFormViewConclusion::TFormViewConclusion(QWidget* parent)
    : WorkListWindow({"FormViewConclusion",
                      "Просмотр заключений экспертных групп, проверяющих конкурсные работы "
                      "регионального этапа",
                      "viewConclusion",
                      "user_ID",
                      {{"name", "Учебный год", 110}, {"nameEdu", "Олимпиада", 500}},
                      "Просмотр заключение экспертной группы",
                      "Завершить просмотр заключений",
                      kConclusionsEmpty},
                     parent) {
    FormViewConclusion = this;
}

TFormViewConclusion::~TFormViewConclusion() {
    if (DataForm != nullptr) DataForm->dataset("Conclusion").close();
    if (FormViewConclusion == this) FormViewConclusion = nullptr;
}

// Fetches the conclusion for the selected olympiad and period, and keeps the dataset open while
// the dialog is up.
void TFormViewConclusion::BitBtn2Click() {
    Dataset& conclusion = DataForm->dataset("Conclusion");
    // Declared before the dialog, so it is destroyed after it: the dataset closes once the dialog
    // is gone, and also when open() or the dialog throws.
    struct Closing {
        Dataset& dataset;
        ~Closing() { dataset.close(); }
    } closing{conclusion};
    conclusion.close();
    conclusion.setParam("user_ID", DataForm->userID);
    conclusion.setParam("IDedu", selected("educationlListID").toInt());
    conclusion.setParam("IDperiod", selected("periodID").toInt());
    conclusion.open();
    TFormConclusion dialog(conclusion, this);
    execModal(dialog);
}

}  // namespace arm::client
