#include "RunActs.h"

#include <QListWidget>
#include <QMessageBox>
#include <QTextDocument>
#include <QtTest>

#include <memory>

#include "ClientFixture.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "testing/TFormAnswer.h"
#include "testing/TFormTestUser.h"
#include "ui/MessageBox.h"

using namespace arm::client;

namespace arm::test {

namespace {

// Answers the question windows in order, recording what each one showed.
void answerQuestions(std::shared_ptr<QList<Act>> acts, int k, Seen* seen) {
    if (k >= acts->size()) return;
    onNextDialog(
        [acts, k, seen](QDialog* w) {
            auto* window = qobject_cast<TFormAnswer*>(w);
            seen->labels.append(window->Label1->text());
            seen->captions.append(window->windowTitle());
            seen->instructions.append(window->Panel4->text());
            const QString picture =
                DataForm->settings().documentBaseUrl() + "images/questions/figure1.png";
            if (window->WebBrowser1->toHtml().contains(picture) &&
                !window->WebBrowser1->document()
                     ->resource(QTextDocument::ImageResource, QUrl(picture))
                     .isNull())
                ++seen->imagesLoaded;
            // The next window's turn comes once this one's act is done: an act that waits in an
            // event loop of its own must not have its window taken for the next one.
            if ((*acts)[k]) (*acts)[k](window);
            answerQuestions(acts, k + 1, seen);
        },
        // A question still loading its choices is not answered yet.
        [](QDialog* w) {
            auto* question = qobject_cast<TFormAnswer*>(w);
            return question != nullptr && !question->LoadingState->isVisible();
        });
}

}  // namespace

void runTest(int test, QList<Act> acts, Seen& seen, bool asMenuItem) {
    // The handlers run later and share this list, so it lives on the heap until the last of them
    // is gone.
    auto shared = std::make_shared<QList<Act>>(std::move(acts));
    onNextDialog([test, shared, &seen](QDialog* d) {
        auto* choice = qobject_cast<TFormTestUser*>(d);
        QVERIFY(choice != nullptr);
        choice->setKeyValue(test);
        // Must come before the click, which leads to the first question window.
        answerQuestions(shared, 0, &seen);
        choice->BitBtn1->click();
    });
    if (asMenuItem) {
        MainForm->runItem("N16");
    } else {
        MainForm->N16Click();
    }
}

Act chooseRadio(int index) {
    return [index](TFormAnswer* w) {
        w->radioButtons->button(index)->click();
        w->BitBtn1->click();
    };
}

Act tick(QList<int> rows) {
    return [rows](TFormAnswer* w) {
        for (int r : rows) w->CheckListBox1->item(r)->setCheckState(Qt::Checked);
        w->BitBtn1->click();
    };
}

Act write(const QString& text) {
    return [text](TFormAnswer* w) {
        w->Memo1->setPlainText(text);
        w->BitBtn1->click();
    };
}

const QString kBreakOffQuestion =
    "Прервать тестирование? Ответы на этот и все следующие вопросы будут записаны с нулевой "
    "оценкой.";

double score(ClientFixture& f, int question) {
    const auto rows =
        f.server.database
            .run("SELECT estimate FROM gor_resulttest WHERE userId=1205 AND idQuestion=?",
                 {std::int64_t{question}})
            .rows;
    // The variant must hold a double; a NULL estimate would make std::get throw.
    return rows.empty() ? -1 : std::get<double>(rows[0][0]);
}

std::int64_t count(ClientFixture& f, const std::string& sql) {
    // An empty result throws in at(), a first value that is not an integer in std::get.
    return std::get<std::int64_t>(f.server.database.run(sql).rows.at(0).at(0));
}

Act breakOff() {
    return [](TFormAnswer* w) {
        // The answer is set before the click because the box is recorded, not shown, and takes its
        // reply at once.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        w->BitBtn2->click();
        const auto asked = MessageBox::takeShown();
        // takeShown returns what has gathered since the last call, so a message left over from an
        // earlier step also fails this count.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].kind, MessageKind::Confirmation);
        QCOMPARE(asked[0].text, kBreakOffQuestion);
    };
}

}  // namespace arm::test
