// The test run of the main window: the choice of a test, the question loop, the countdown of a
// timed test and the write-off of a broken-off run; and the personal results window.
#include <QDateTime>

#include <QPalette>
#include <QRadioButton>
#include <QStatusBar>
#include <memory>

#include "TMainForm.h"
#include "core/test_report.h"
#include "data/TDataForm.h"
#include "testing/TFormAnswer.h"
#include "testing/TFormTestUser.h"
#include "testing/TFormTestUserView.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"

namespace arm::client {

void TMainForm::N16Click() {
    if (!guard("N16")) return;
    Dataset& themes = DataForm->dataset("themelearning");
    TFormTestUser dialog(themes, this);
    FormTestUser = &dialog;
    // Whatever ends the run (its end, a break-off, the countdown, a failed request) leaves no
    // run behind: no countdown, no question window, the run's datasets closed.
    struct EndOfRun {
        TMainForm* form;
        ~EndOfRun() { form->endRun(); }
    } endOfRun{this};

    themes.close();
    themes.setParam("usersID", DataForm->userID);
    themes.setParam("usersID1", DataForm->userID);
    themes.open();
    themes.first();
    if (themes.recordCount() == 0) {
        dialog.DBLookupComboBox1->setEnabled(false);
        dialog.BitBtn1->setEnabled(false);
        MessageBox::information("Нет доступных тестов");
    }
    dialog.setKeyValue(themes.asInteger("Id"));
    dialog.StaticText1->setFixedHeight(85);
    if (execModal(dialog) != QDialog::Accepted) return;
    if (isTesting()) {
        MessageBox::information(
            "Вы уже проходили тестирование в текущем учебном году по выбранному направлению.");
        return;
    }
    duration = themes.asInteger("duration");
    if (themes.asInteger("LimitTime") == 1) StartTimer();
    Dataset& questions = DataForm->dataset("Questions");
    questions.close();
    questions.setParam("IdThemeLearning", dialog.keyValue());
    questions.open();
    LimitTimeTest = true;
    questions.first();
    int countQuestions = 0;
    while (!questions.eof()) {
        TFormAnswer window(this);
        FormAnswer = &window;
        window.ProgressBar1->setMaximum(questions.recordCount());
        ++countQuestions;
        window.ProgressBar1->setValue(countQuestions);
        window.Label1->setText(
            QString("Вопрос № %1 из %2").arg(countQuestions).arg(questions.recordCount()));
        window.WebBrowser1->write(withDocumentServerSources(questions.asString("BodyQuestion")));
        window.setWindowTitle(themes.asString("BodyTheme"));
        const int id = questions.asInteger("Id");
        const int kind = questions.asInteger("IdTypeOfQuestions");
        if (kind <= 1) {
            createAnswer1(id);
            window.Panel4->setText("Изложи ответ в свободной форме (не более 500 символов)");
        } else if (kind == 2) {
            createAnswer2(id);
            window.Panel4->setText("Выбери ОДИН правильный ответ");
        } else {
            createAnswer3(id);
            window.Panel4->setText("Выбери ВСЕ правильные ответы");
        }
        if (execModal(window) == QDialog::Accepted) {
            writeData();
        } else {
            LimitTimeTest = false;
            abortTest();
        }
        FormAnswer = nullptr;
        questions.next();
    }
    questions.close();
    StopTimer();
    MessageBox::information("Тестирование завершено.");
}

void TMainForm::endRun() {
    FormAnswer = nullptr;
    LimitTimeTest = false;
    StopTimer();
    if (DataForm == nullptr) return;
    DataForm->dataset("Questions").close();
    DataForm->dataset("themelearning").close();
    FormTestUser = nullptr;
}

bool TMainForm::isTesting() {
    Dataset& tested = DataForm->dataset("isTesting");
    tested.close();
    tested.setParam("idtheme", FormTestUser->keyValue());
    tested.setParam("idtheme1", FormTestUser->keyValue());
    tested.setParam("userID", DataForm->userID);
    tested.open();
    const bool result = tested.asInteger("yes") > 0;
    tested.close();
    return result;
}

void TMainForm::StartTimer() {
    msStop = QDateTime::currentDateTime().addSecs(static_cast<qint64>(duration) * 60);
    Panel2->show();
    Timer1->start();
}

void TMainForm::Timer1Timer() {
    const QDateTime now = QDateTime::currentDateTime();
    if (!msStop.isValid() || now > msStop) {
        StopTimer();
        return;
    }
    const qint64 remaining = now.msecsTo(msStop);
    Panel2->setStyleSheet(QString("QLabel { background: #1f3b73; font-weight: bold; color: %1; }")
                              .arg(countdownIsRed(remaining) ? "#FF0000" : "#FFFFFF"));
    const QString text = QString::fromStdString(countdownText(remaining));
    Panel2->setText(text);
    statusPanels[2]->setText(text);
}

void TMainForm::StopTimer() {
    Timer1->stop();
    Panel2->hide();
    statusPanels[2]->clear();
    if (!LimitTimeTest || DataForm == nullptr) return;
    Dataset& themes = DataForm->dataset("themelearning");
    if (themes.active() && themes.asInteger("LimitTime") == 1) {
        LimitTimeTest = false;
        if (FormAnswer != nullptr) FormAnswer->timeUp();  // the run treats it as broken off
    }
}

// Writes off the question broken off on and every later one, in one request.
void TMainForm::abortTest() {
    Dataset& questions = DataForm->dataset("Questions");
    Dataset& abort = DataForm->dataset("abortTest");
    abort.close();
    abort.setParam("idtheme", FormTestUser->keyValue());
    abort.setParam("idQuestion", questions.asInteger("Id"));
    abort.setParam("userID", DataForm->userID);
    abort.execute();
    questions.last();
    questions.next();
}

void TMainForm::createAnswer1(int) {
    FormAnswer->showFreeAnswer();
}

namespace {

void loadChoices(TFormAnswer* window, int questionId, bool several) {
    Dataset& answers = DataForm->dataset("Answer");
    answers.close();
    answers.setParam("id", questionId);
    answers.open();
    QStringList texts;
    std::vector<int> ids;
    for (answers.first(); !answers.eof(); answers.next()) {
        texts.append(answers.asString("BodyAnswer"));
        ids.push_back(answers.asInteger("Id"));
    }
    answers.close();
    window->showChoices(several, texts, ids);
}

}  // namespace

void TMainForm::createAnswer2(int questionId) {
    loadChoices(FormAnswer, questionId, false);
}
void TMainForm::createAnswer3(int questionId) {
    loadChoices(FormAnswer, questionId, true);
}

// Records the confirmed answer: the free text, or the chosen answers (the server scores them).
void TMainForm::writeData() {
    Dataset& questions = DataForm->dataset("Questions");
    const bool free = FormAnswer->kind <= 1;
    Dataset& write = DataForm->dataset(free ? "freeAnswerIns" : "AnswerIns");
    write.close();
    write.setParam("idtheme", FormTestUser->keyValue());
    write.setParam("idtheme1", FormTestUser->keyValue());
    write.setParam("idQuestion", questions.asInteger("Id"));
    write.setParam("userID", DataForm->userID);
    if (free) {
        write.setParam("bodyAnswer", FormAnswer->Memo1->toPlainText());
    } else {
        write.setParam("estimate", 0.0);
        write.setParam("chosen", FormAnswer->chosenIds());
    }
    write.execute();
}

void TMainForm::N17Click() {
    if (!guard("N17")) return;
    if (Search_Window("FormTestUserView")) return;
    auto view = std::make_unique<TFormTestUserView>();
    view->FormCreate();
    showChild(view.release());
}

}  // namespace arm::client
