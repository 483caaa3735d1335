#include "EveryWindow.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include "ClientFixture.h"
#include "RunActs.h"
#include "accounts/TFormCodeCheck.h"
#include "app/TFormVisibleMessage.h"
#include "app/TMainForm.h"
#include "olympiads/TFormMentor.h"
#include "olympiads/TFormMentorEdit.h"
#include "olympiads/TFormSetClassPart.h"
#include "results/TFormViewWorks.h"
#include "testing/TFormAnswer.h"
#include "ui/ModalDialogs.h"

using namespace arm::client;

namespace arm::test {

// The climb starts at the widget itself and stops at the top-level window, so a widget without a
// QMdiSubWindow above it comes back unchanged.
QWidget* frameOf(QWidget* window) {
    if (window->isWindow()) return window;
    for (QWidget* up = window; up != nullptr && !up->isWindow(); up = up->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(up)) return sub;
    return window;
}

namespace {

// The dialog the next exec() shows is visited, then closed by `close` (rejected by default).
void visitNextDialog(QStringList& seen, const WindowVisit& visit,
                     const std::function<void(QDialog*)>& close = {}) {
    // The handler runs after this function has returned, so visit and close are copied; seen is
    // held by reference and must outlive the dialog.
    onNextDialog([&seen, visit, close](QDialog* d) {
        seen.append(d->objectName());
        visit(d, d->objectName());
        if (close) {
            close(d);
        } else {
            d->reject();
        }
    });
}

// A modal window of a menu item.
void dialogOf(const char* item, QStringList& seen, const WindowVisit& visit) {
    visitNextDialog(seen, visit);
    MainForm->runItem(item);
    QApplication::processEvents();
}

// The MDI child of a menu item, visited, then closed; `inside` opens its own dialogs.
void childOf(const char* item, QStringList& seen, const WindowVisit& visit,
             const std::function<void(QWidget*)>& inside = {}) {
    MainForm->runItem(item);
    QApplication::processEvents();
    QMdiSubWindow* sub = MainForm->mdiArea->activeSubWindow();
    // A failed check returns from this helper alone; the walk then goes on with the next item.
    QVERIFY2(sub != nullptr, item);
    QWidget* child = sub->widget();
    seen.append(child->objectName());
    visit(child, child->objectName());
    if (inside) inside(child);
    // Drops the messages recorded while the child was open, so they don't mix with later ones.
    MessageBox::takeShown();
    MainForm->N44Click();
    QApplication::processEvents();
}

}  // namespace

QStringList visitEveryWindow(ClientFixture& f, const WindowVisit& visit) {
    QStringList seen;
    f.showMainWindow();
    seen.append(MainForm->objectName());
    visit(MainForm, MainForm->objectName());

    // Logged out.
    for (const char* item : {"N2", "N5", "N38", "N50", "N36"}) dialogOf(item, seen, visit);
    visitNextDialog(seen, visit);
    execModal(*FormCodeCheck);
    QFile::remove(kVisibleMessageFile);
    visitNextDialog(seen, visit, [](QDialog* d) { d->accept(); });
    showFirstEntryNotice();
    MessageBox::takeShown();

    f.login("ivanov@demo.arm", "Ivanov2026");
    visitNextDialog(seen, visit, [](QDialog* d) { d->accept(); });
    MainForm->showAnnouncement();
    for (const char* item : {"N4", "N7", "N8", "N9"}) dialogOf(item, seen, visit);
    childOf("N11", seen, visit);
    childOf("N12", seen, visit, [&](QWidget*) {
        FormMentor->DBGrid1->setCurrentIndex(FormMentor->DBGrid1->model()->index(0, 1));
        visitNextDialog(seen, visit, [&](QDialog* edit) {
            visitNextDialog(seen, visit);
            static_cast<TFormMentorEdit*>(edit)->SpeedButton1->click();
            edit->reject();
        });
        emit FormMentor->DBGrid1->DoubleClick();
    });
    childOf("N48", seen, visit, [&](QWidget*) {
        FormSetClassPart->DBGrid1->setCurrentIndex(FormSetClassPart->DBGrid1->model()->index(0, 1));
        visitNextDialog(seen, visit);
        emit FormSetClassPart->DBGrid1->DoubleClick();
    });
    for (const char* item : {"N13", "N17", "N19", "N20"}) childOf(item, seen, visit);
    childOf("N21", seen, visit, [&](QWidget*) {
        auto* grid = FormViewConclusion->DBGrid1;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->datasetModel()->fieldValue(r, "nameEdu") == "Математика")
                grid->setCurrentIndex(grid->model()->index(r, 0));
        visitNextDialog(seen, visit);
        FormViewConclusion->BitBtn2->click();
    });
    for (const char* item : {"N23", "N24", "N28", "N29", "N30"}) childOf(item, seen, visit);

    // A test run: the choice, then each question window; the last one breaks off.
    f.login("petrova@demo.arm", "Petrova2026");
    const auto question = [&](TFormAnswer* w) {
        const QString name = QString("FormAnswer/%1").arg(w->kind);
        seen.append(name);
        visit(w, name);
    };
    onNextDialog([&](QDialog* d) {
        seen.append(d->objectName());
        visit(d, d->objectName());
    });
    Seen shown;
    runTest(901,
            {[&](TFormAnswer* w) { question(w), chooseRadio(0)(w); },
             [&](TFormAnswer* w) { question(w), tick({0})(w); },
             [&](TFormAnswer* w) { question(w), chooseRadio(0)(w); },  // with a picture
             [&](TFormAnswer* w) { question(w), breakOff()(w); }},
            shown);
    MessageBox::takeShown();
    return seen;
}

}  // namespace arm::test
