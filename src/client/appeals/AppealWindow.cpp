/*
 * Builds the common top of an appeal window and answers two yes-or-no questions about the chosen
 * olympiad. The derived constructors append their own widgets to layout_, and their FormCreate
 * calls openOlympiads to fill the list for the user held in DataForm. checkRegion and checkAppeal
 * both go through counted, which takes the list's current key, so they belong after openOlympiads.
 */
#include "AppealWindow.h"

#include "data/TDataForm.h"

namespace arm::client {

AppealWindow::AppealWindow(const char* name, const QString& caption, QSize clientSize,
                           const QString& notice, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    setWindowTitle(caption);
    resize(clientSize);
    appealEdu = new Dataset("appealEdu", DataForm->connection(), this);
    Label2 = new QLabel(notice, this);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setStyleSheet("color: blue; font-family: Tahoma; font-size: 13px;");
    Label1 = new QLabel("Заявленные общеобразовательные мероприятия (олимпиады):", this);
    DBLookupComboBox1 = new LookupBox(*appealEdu, "educationListID", "nameEdu", this);
    DBLookupComboBox1->setObjectName("DBLookupComboBox1");
    DBLookupComboBox1->setToolTip("Выбор олимпиады для подачи апелляции");
    layout_ = new QVBoxLayout(this);
    layout_->addWidget(Label2);
    layout_->addWidget(Label1);
    layout_->addWidget(DBLookupComboBox1);
}

void AppealWindow::openOlympiads() {
    appealEdu->close();
    appealEdu->setParam("userID", DataForm->userID);
    appealEdu->open();
    DBLookupComboBox1->reload();
    DBLookupComboBox1->setCurrentIndex(appealEdu->recordCount() > 0 ? 0 : -1);
}

// Reruns a count query for the user and the chosen olympiad. No row, or a count of 0, gives false.
// The dataset is DataForm's and not this window's, so it is closed again before returning.
bool AppealWindow::counted(const char* dataset, const char* field) {
    Dataset& count = DataForm->dataset(dataset);
    count.close();
    count.setParam("userID", DataForm->userID);
    count.setParam("educationID", olympiad());
    count.open();
    const bool any = count.recordCount() > 0 && count.asInteger(field) > 0;
    count.close();
    return any;
}

bool AppealWindow::checkRegion() {
    return counted("appealCountRegion", "countRegion");
}

bool AppealWindow::checkAppeal() {
    return counted("appealCount", "countAppeal");
}

}  // namespace arm::client
