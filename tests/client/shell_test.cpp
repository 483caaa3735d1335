// The main window, the data module and the shell rules, through the real windows against the
// real server.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include "ClientFixture.h"
#include "MainWindowTables.h"
#include "WindowTests.h"
#include "accounts/TFormCheckauthorization.h"
#include "app/TMainForm.h"
#include "data/TDataForm.h"
#include "ui/ErrorHandling.h"
#include "ui/Shell.h"
#include "ui/TFormNetSelect.h"

namespace shell_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::onNextDialog;

namespace {

// "| `N2` | "Авторизация" | Alt+Z | "hint" | `N2Click` |" -> its cells without quotes.
QStringList cells(const QString& row) {
    // Turns one row of a reference table into its cells. The split is on " | " with both spaces,
    // so the row's outer bars are not separators: they stay stuck to the first and last cells ("|
    // `N2`" and "`N2Click` |") and are cut off inside the loop.
    QStringList out;
    for (QString cell : row.split(" | ")) {
        cell = cell.trimmed();
        if (cell.startsWith('|')) cell = cell.mid(1).trimmed();
        if (cell.endsWith('|')) cell.chop(1);
        cell = cell.trimmed();
        // Backticks come off before double quotes, so a cell wrapped as `"text"` loses both
        // layers. Only a matching pair at both ends is removed; a quote on one side alone stays.
        if (cell.startsWith('`') && cell.endsWith('`')) cell = cell.mid(1, cell.size() - 2);
        if (cell.startsWith('"') && cell.endsWith('"')) cell = cell.mid(1, cell.size() - 2);
        cell.replace("\\\"", "\"");
        // A lone "-" is how the tables write "nothing here". It becomes an empty string, which the
        // tests read as a separator, a missing key or a missing handler.
        out.append(cell == "-" ? QString() : cell);
    }
    return out;
}

// The object name is what Search_Window is given to find a window again, so a bare widget with the
// right name can stand in for a real form. It is created without a parent; the callers hand it to
// showChild.
QWidget* child(const QString& name) {
    auto* form = new QWidget;
    form->setObjectName(name);
    form->setWindowTitle(name);
    return form;
}

// Answers the next dialog by rejecting it. Call it before the click, key or trigger that opens the
// dialog, because the reply has to be in place when the dialog appears.
void cancelLogin() {
    onNextDialog([](QDialog* d) { d->reject(); });
}

}  // namespace

// Qt Test runs each private slot as a test of its own. The tests that need the windows construct
// their own ClientFixture as a local, so a session or an edited row in one test is not meant to be
// relied on by another.
class ShellTest : public QObject {
    Q_OBJECT
  private slots:
    void menuMatchesTheReferenceTable();
    void toolBarMatchesTheReferenceTable();
    void doubledKeysRunTheFirstItem();
    void noTwoMenuItemsShareAKey();
    void guardedItemsShowTheirMessageThenTheLogin();
    void openOrRaise();
    void arrangementWithAndWithoutChildren();
    void unreachableServiceAtStartUp();
    void networkSwitch();
    void emptyResultReadsAsZeroAndEmptyText();
    void errorInAHandlerShowsOneDialogAndSkipsTheRest();
    void hintsGoToTheStatusBar();
    void missingClientLibraryAtStartUp();
    void settingsOfTheUserElseOfTheComputer();
    void sessionEndedOnTheServer();
    void newLoginAndLogoutEndTheServerSession();
    void bottomLinkOpensOnce();
    void everyHintLeavesTheMainWindowOnItsScreen();
    void windowsOpenInsideTheirArea();
    void aDocumentWithNoProgramToOpenItSaysSo();
};

// Checks the menus in two passes: every table row is looked up by name and compared cell by cell,
// then the names are collected from the real menus and compared with the table's order. The first
// pass alone would miss an extra item or a swapped pair.
void ShellTest::menuMatchesTheReferenceTable() {
    ClientFixture f;
    QVERIFY(MainForm->windowTitle().endsWith(". АРМ участника"));
    QStringList topLevel;
    for (QAction* a : MainForm->MainMenu1->actions()) topLevel.append(a->objectName());
    QCOMPARE(topLevel,
             QStringList({"N1", "N6", "N10", "N14", "N18", "N22", "N25", "N39", "N32", "N34"}));
    QStringList order;
    for (const QString& row : kMenuRows) {
        const QStringList c = cells(row);
        const QString name = c[0];
        order.append(name);
        QAction* action = MainForm->FindMnuItem(MainForm->MainMenu1, name);
        QVERIFY2(action != nullptr, qPrintable(name));
        // An empty caption marks a separator. Its name already went into order above, so
        // separators take part in the order check although their other cells are skipped.
        if (c[1].isEmpty()) {
            QVERIFY2(action->isSeparator(), qPrintable(name));
            continue;
        }
        QCOMPARE(action->text().section('\t', 0, 0).remove('&'), c[1]);  // less its mnemonic
        // A key can be a real shortcut or only text after a tab in the caption. The real shortcut
        // wins; with neither, the result is empty and matches a "-" cell.
        const QString keys = action->shortcut().isEmpty() ? action->text().section('\t', 1)
                                                          : action->shortcut().toString();
        QCOMPARE(keys, c[2]);
        QCOMPARE(action->statusTip(), c[3]);
        // N34 is left out of the handler and icon checks. It sits directly on the menu bar and is
        // not an entry of a drop-down menu.
        if (!c[4].isEmpty() && name != "N34")
            QVERIFY2(MainForm->handlers.contains(name), qPrintable(name));
        if (name != "N34") QVERIFY2(!action->icon().isNull(), qPrintable(name));
    }
    // Every sub-item sits in its menu in the table's order.
    QStringList inMenus;
    for (QAction* top : MainForm->MainMenu1->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions()) inMenus.append(a->objectName());
    // The loop above collects only entries of drop-down menus, so N34 has to be added by hand.
    // This also requires it to be the last row of the table.
    inMenus.append("N34");
    QCOMPARE(inMenus, order);
    QCOMPARE(MainForm->ImageList1.size(), 41);
    // Rendering each icon at 22 pixels catches an entry that exists in the list but has no
    // drawable picture.
    for (const QIcon& icon : MainForm->ImageList1) QVERIFY(!icon.pixmap(22, 22).isNull());
}

// Walks the tool bar's direct children next to the reference rows, so position i in the bar must
// carry the name in row i. The name filter drops helper children such as the layout.
void ShellTest::toolBarMatchesTheReferenceTable() {
    ClientFixture f;
    QStringList names;
    for (QObject* o : MainForm->ToolBar1->children())
        if (o->objectName().startsWith("ToolButton")) names.append(o->objectName());
    QCOMPARE(names.size(), 48);
    for (int i = 0; i < kToolRows.size(); ++i) {
        const QStringList c = cells(kToolRows[i]);
        QCOMPARE(names[i], c[0]);
        // A separator is a plain 8 pixel wide widget that bears a ToolButton name. It must not be
        // a QToolButton, and it has no hint or picture to compare.
        if (c[1] == "separator") {
            QWidget* gap = MainForm->ToolBar1->findChild<QWidget*>(c[0]);
            QVERIFY(qobject_cast<QToolButton*>(gap) == nullptr);
            QCOMPARE(gap->width(), 8);
            continue;
        }
        QToolButton* button = MainForm->FindToolButton(c[0]);
        QVERIFY2(button != nullptr, qPrintable(c[0]));
        QCOMPARE(button->toolTip(), c[1]);
        QVERIFY(button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly);
        // Each button shows its menu item's picture.
        // "N2Click" -> "N2"; "none (picture of N15)" -> "N15"
        const QString item = QRegularExpression("(N[0-9]+|onLine1)").match(c[2]).captured(1);
        QVERIFY2(!item.isEmpty(), qPrintable(c[0]));
        {
            QAction* action = MainForm->FindMnuItem(MainForm->MainMenu1, item);
            QVERIFY2(action != nullptr, qPrintable(item));
            // The menu item's "picture" property is an index into ImageList1. QIcon has no
            // equality operator, so the two icons are compared as 22 pixel images.
            const QIcon& picture = MainForm->ImageList1.value(action->property("picture").toInt());
            QCOMPARE(button->icon().pixmap(22).toImage(), picture.pixmap(22).toImage());
        }
    }
    // ToolButton20 has no handler: a click does nothing, while its neighbour runs the guard.
    MainForm->FindToolButton("ToolButton20")->click();
    QVERIFY(f.messages().isEmpty());
    // The reply is set up only now, because the click on ToolButton20 must open no dialog, while
    // ToolButton21 shows its guard message and then the login.
    cancelLogin();
    MainForm->FindToolButton("ToolButton21")->click();
    QCOMPARE(f.messages().size(), 1);
}

// Presses keys that two menu items could claim. Nobody is logged in, so each guarded item answers
// with its own refusal, and the end of that text tells which item the key really ran.
void ShellTest::doubledKeysRunTheFirstItem() {
    ClientFixture f;
    f.showMainWindow();
    // Shortcuts act only in the active window, so the key presses below would go nowhere if the
    // test did not wait here.
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    // F5: "Изменить пароль" (guarded), not the personal-data document.
    cancelLogin();
    QTest::keyClick(MainForm, Qt::Key_F5);
    auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.endsWith("смена пароля невозможна"));
    // Ctrl+F1: "Класс участия"; Alt+F5: "Пройти тестирование".
    cancelLogin();
    f.showMainWindow();  // active again after the dialog
    QTest::keyClick(MainForm, Qt::Key_F1, Qt::ControlModifier);
    shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.endsWith("установить класс участия невозможно"));
    cancelLogin();
    f.showMainWindow();
    QTest::keyClick(MainForm, Qt::Key_F5, Qt::AltModifier);
    // value(0) gives an empty message when the list is empty, so a key that did nothing fails this
    // check instead of reading past the end of the list.
    QVERIFY(f.messages().value(0).text.endsWith("прохождение тестов невозможно"));
    // The later items that would share those keys neither own nor show one.
    for (const char* later : {"N45", "N26", "N36"}) {
        // Both forms are checked: a shortcut would make the key ambiguous, and a key written after
        // a tab would promise the pupil something that runs another item.
        QAction* item = MainForm->FindMnuItem(MainForm->MainMenu1, later);
        QVERIFY2(item->shortcut().isEmpty() && !item->text().contains('\t'), later);
    }
    QCOMPARE(MainForm->FindMnuItem(MainForm->MainMenu1, "N15")->shortcut(), QKeySequence("Alt+F4"));
}

void ShellTest::noTwoMenuItemsShareAKey() {
    ClientFixture f;
    QMap<QString, QString> owner;  // key -> item
    int keys = 0;
    // The walk calls itself for nested menus, which is why it is a std::function held in a named
    // variable and captured by reference.
    const std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->menu() != nullptr) walk(a->menu()->actions());
            // A key owned, or one only written after the caption.
            QStringList shown;
            // An item that owned F5 and also had "\tF5" in its caption would be counted twice and
            // clash with itself, so a key may be given in one form only.
            for (const QKeySequence& k : a->shortcuts()) shown.append(k.toString());
            if (a->text().contains('\t')) shown.append(a->text().section('\t', 1));
            for (const QString& key : shown) {
                // Counted before the check on purpose of the total below: a failed QVERIFY2 leaves
                // only this lambda, with the key counted but not inserted, so keys and
                // owner.size() then differ in the outer function too.
                ++keys;
                QVERIFY2(!owner.contains(key),
                         qPrintable(key + ": " + owner.value(key) + " and " + a->objectName()));
                owner.insert(key, a->objectName());
            }
        }
    };
    walk(MainForm->MainMenu1->actions());
    QCOMPARE(owner.value("F5"), QString("N4"));
    QCOMPARE(owner.value("Ctrl+F1"), QString("N48"));
    QCOMPARE(owner.value("F2"), QString("N33"));
    QCOMPARE(keys, owner.size());
    // Without a lower bound, a walk that found no keys at all would satisfy the comparison above
    // with 0 and 0.
    QVERIFY(keys > 30);
}

// Triggers each guarded item with nobody logged in. Every pass must give exactly one error message
// and one login dialog, and rejecting that dialog must leave no window open.
void ShellTest::guardedItemsShowTheirMessageThenTheLogin() {
    ClientFixture f;
    const QStringList guarded = {"N4",  "N7",  "N8",  "N9",  "N11", "N12", "N48", "N13", "N16",
                                 "N17", "N19", "N20", "N21", "N23", "N24", "N28", "N29", "N30"};
    for (const QString& name : guarded) {
        bool loginShown = false;
        onNextDialog([&](QDialog* d) {
            loginShown = d == FormCheckauthorization;
            d->reject();
        });
        // The dialog is answered inside this call, so loginShown already has its final value on
        // return and the reference captured by the reply is still valid.
        MainForm->FindMnuItem(MainForm->MainMenu1, name)->trigger();
        const auto shown = f.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, MessageKind::Error);
        QVERIFY2(shown[0].text.startsWith(
                     "Вам необходимо авторизоваться.\n\rДля неавторизованного пользователя "),
                 qPrintable(name));
        QVERIFY2(loginShown, qPrintable(name));
        QVERIFY(MainForm->children().isEmpty());
    }
}

// Search_Window both answers and acts: it returns false when no child has that name, otherwise it
// activates the child and returns true. A caller can therefore create a form only on false.
void ShellTest::openOrRaise() {
    ClientFixture f;
    QVERIFY(!MainForm->Search_Window("FormHistoty"));
    MainForm->showChild(child("FormHistoty"));
    MainForm->showChild(child("FormReiting"));
    QCOMPARE(MainForm->mdiArea->activeSubWindow()->widget()->objectName(), QString("FormReiting"));
    QVERIFY(MainForm->Search_Window("FormHistoty"));
    QCOMPARE(MainForm->mdiArea->activeSubWindow()->widget()->objectName(), QString("FormHistoty"));
    // Finding a window must raise the existing one, so the count stays at the two that were added.
    QCOMPARE(MainForm->children().size(), 2);
    QVERIFY(!MainForm->Search_Window("formhistoty"));  // names compare exactly
    // The failed search for the lower-case name did not change the active window, so this closes
    // FormHistoty. Its name must then be free to open again.
    MainForm->mdiArea->activeSubWindow()->close();
    QApplication::processEvents();
    QVERIFY(!MainForm->Search_Window("FormHistoty"));
}

void ShellTest::arrangementWithAndWithoutChildren() {
    ClientFixture f;
    f.showMainWindow();
    MainForm->resize(1200, 800);
    // With no child windows the five arrangement items must do nothing quietly: no error message
    // and no window.
    for (const char* item : {"N40", "N41", "N42", "N43", "N44"})
        MainForm->FindMnuItem(MainForm->MainMenu1, item)->trigger();
    QVERIFY(f.messages().isEmpty());
    QVERIFY(MainForm->children().isEmpty());

    MainForm->showChild(child("FormHistoty"));
    MainForm->showChild(child("FormReiting"));
    // The list is taken once in creation order, so subs[0] is FormHistoty and subs[1] is
    // FormReiting for all the geometry checks, whichever window is active.
    const auto subs = MainForm->mdiArea->subWindowList();
    MainForm->N41Click();  // stacked, each across the whole width
    QCOMPARE(subs[0]->width(), MainForm->mdiArea->viewport()->width());
    // QRect::bottom() is the last row inside the rectangle. A window 400 high at the top has
    // bottom 399 and its neighbour starts at 400, and 399 < 401 holds; a neighbour starting at 398
    // would fail. The right and left edges below follow the same rule.
    QVERIFY(subs[0]->geometry().bottom() < subs[1]->geometry().top() + 1);
    MainForm->N42Click();  // side by side
    QCOMPARE(subs[0]->height(), MainForm->mdiArea->viewport()->height());
    QVERIFY(subs[0]->geometry().right() < subs[1]->geometry().left() + 1);
    MainForm->N40Click();
    QVERIFY(subs[0]->geometry().topLeft() != subs[1]->geometry().topLeft());
    MainForm->N43Click();
    QVERIFY(subs[0]->isMinimized() && subs[1]->isMinimized());
    // This closes both windows, so the pointers in subs are not used after this point.
    MainForm->N44Click();
    QApplication::processEvents();
    QVERIFY(MainForm->children().isEmpty());
}

void ShellTest::unreachableServiceAtStartUp() {
    ClientFixture f([](ClientSettings& s) { s.internetPort = 1; });
    bool noticeShown = false;
    MainForm->firstEntryNotice = [&] { noticeShown = true; };
    f.showMainWindow();
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageKind::Error);
    // Russian alone; the address and the transport's own words go to the log.
    QCOMPARE(shown[0].text, QString("Нет связи с сервером"));
    QVERIFY(!noticeShown);
    for (QAction* a : MainForm->findChildren<QAction*>()) QVERIFY(a->isEnabled());
    for (QToolButton* b : MainForm->ToolBar1->findChildren<QToolButton*>()) QVERIFY(b->isEnabled());
    QVERIFY(MainForm->isVisible());
    QCOMPARE(MainForm->Image1->property("picture").toInt(), 0);
}

// Switches to the intranet, back to the internet and then cancels, reading host and port after
// each step. The first switch fails to connect, yet the chosen address remains in force.
void ShellTest::networkSwitch() {
    ClientFixture f;
    // A default-constructed ClientSettings shows the built-in port; the fixture's own connection
    // uses the test server's port, as the later checks show.
    QCOMPARE(ClientSettings().internetPort, 17005);
    // "Интернет" is preselected every time, also right after switching to the intranet.
    onNextDialog([](QDialog* d) {
        auto* net = static_cast<TFormNetSelect*>(d);
        QVERIFY(net->internet->isChecked());
        net->intranet->setChecked(true);
        d->accept();
    });
    runGuarded([] { MainForm->N50Click(); });  // nothing listens there: one error, the choice stays
    QCOMPARE(f.messages().size(), 1);
    QCOMPARE(DataForm->connection().host(), QString("127.0.0.2"));
    QCOMPARE(DataForm->connection().port(), 3306);
    onNextDialog([](QDialog* d) {
        QVERIFY(static_cast<TFormNetSelect*>(d)->internet->isChecked());
        d->accept();
    });
    // Accepting without touching the radio buttons is enough to return, because the internet
    // choice is preselected even while the intranet is in use.
    runGuarded([] { MainForm->N50Click(); });
    QCOMPARE(DataForm->connection().host(), QString("127.0.0.1"));
    QCOMPARE(DataForm->connection().port(), f.server.dataPort());
    QVERIFY(f.messages().isEmpty());
    // Cancel changes nothing.
    onNextDialog([](QDialog* d) { d->reject(); });
    MainForm->N50Click();
    QCOMPARE(DataForm->connection().port(), f.server.dataPort());
}

void ShellTest::emptyResultReadsAsZeroAndEmptyText() {
    ClientFixture f;
    Dataset& schools = DataForm->dataset("QSchoolArea");
    schools.close();
    schools.setParam("AREA_ID", 99);
    schools.open();
    QCOMPARE(schools.recordCount(), 0);
    QVERIFY(schools.eof());
    QCOMPARE(schools.asInteger("id"), 0);
    QCOMPARE(schools.asString("name"), QString());
    QCOMPARE(schools.asFloat("id"), 0.0);
    QVERIFY_THROWS_EXCEPTION(std::exception, schools.asString("nosuchfield"));
    // Rows, navigation and typed reads.
    schools.close();
    schools.setParam("area_id", 2);
    schools.open();
    QCOMPARE(schools.recordCount(), 3);
    schools.setRecNo(schools.recordCount() - 1);
    QCOMPARE(schools.asString("name"), QString("СОШ № 12"));
    schools.next();
    QVERIFY(schools.eof());
    // Executing runs the command on the server and leaves the dataset closed.
    f.login("ivanov@demo.arm", "Ivanov2026");
    f.server.database.run("UPDATE gor_users SET dateLastEnter='2020-01-01' WHERE id=1204");
    Dataset& lastEnter = DataForm->dataset("LastEnter");
    lastEnter.setParam("userID", 1204);
    lastEnter.execute();
    QVERIFY(!lastEnter.active());
    QCOMPARE(std::get<std::int64_t>(
                 f.server.database
                     .run("SELECT dateLastEnter > NOW() - INTERVAL 1 MINUTE FROM gor_users WHERE "
                          "id=1204")
                     .rows.at(0)
                     .at(0)),
             std::int64_t{1});
}

// The error thrown by open() leaves the handler at once, runGuarded shows it, and the line after
// open() is never reached.
void ShellTest::errorInAHandlerShowsOneDialogAndSkipsTheRest() {
    ClientFixture f;
    bool rest = false;
    runGuarded([&] {
        Dataset& schools = DataForm->dataset("QSchoolArea");
        schools.close();
        // Closing keeps the parameters, so they are cleared explicitly to make sure that area_id
        // is really absent from the request.
        schools.clearParams();
        schools.open();  // its parameter is missing: the server refuses
        rest = true;
    });
    QVERIFY(!rest);
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("Не задан параметр area_id"));
    // The program goes on.
    Dataset& area = DataForm->dataset("Qarea");
    area.open();
    QCOMPARE(area.recordCount(), 3);
}

// Sends status tip events by hand instead of moving the mouse. A tip sent to a tool button must
// travel up to the main window and end in the second status panel.
void ShellTest::hintsGoToTheStatusBar() {
    ClientFixture f;
    f.showMainWindow();
    QStatusTipEvent tip("Пройти тестирование");
    QApplication::sendEvent(MainForm->FindToolButton("ToolButton21"), &tip);
    QCOMPARE(MainForm->statusPanels[1]->text(), QString("Пройти тестирование"));
    QStatusTipEvent bar(MainForm->StatusBar1->statusTip());
    QApplication::sendEvent(MainForm->StatusBar1, &bar);
    QCOMPARE(MainForm->statusPanels[1]->text(), QString("Строка статуса"));
    // The mouse leaves: no stale hint stays.
    QStatusTipEvent gone{QString()};
    QApplication::sendEvent(MainForm->StatusBar1, &gone);
    QCOMPARE(MainForm->statusPanels[1]->text(), QString());
    // The countdown panel holds its whole text.
    QLabel* countdown = MainForm->statusPanels[2];
    // The width is compared straight after the text is set: the panel must already have room for
    // its longest kind of text, not grow later.
    countdown->setText("До окончания тестирования осталось 1:59:59");
    QVERIFY(countdown->width() >= countdown->sizeHint().width());
    QCOMPARE(MainForm->statusPanels[0]->text(), QString("Не авторизованный пользователь"));
    QVERIFY(!MainForm->Panel2->isVisible());
    MainForm->Panel1Click();
    // Shell is recording in these tests, so the address is noted instead of opened, and
    // takeOpened() hands over what was noted.
    QCOMPARE(arm::client::Shell::takeOpened(), QStringList({f.settings.webSite}));
}

// No hint, however long, widens the main window: the hint panel ends in "…" instead, and the
// window stays on its screen with its countdown panel.
void ShellTest::everyHintLeavesTheMainWindowOnItsScreen() {
    ClientFixture f;
    f.showMainWindow();
    const QRect screen = MainForm->screen()->availableGeometry();
    const QString longest =
        "Согласие на обработку персональных данных несовершеннолетнего, "
        "дополнительные данные и диплом участника олимпиады";
    // With the answers of a test run on their way beside the hint.
    MainForm->answersPanel->setText("Нет связи с сервером · не отправлено ответов: 12");
    MainForm->answersPanel->show();
    QStringList tips = {longest};
    for (QAction* action : MainForm->findChildren<QAction*>()) tips.append(action->statusTip());
    for (const QString& text : tips) {
        QStatusTipEvent tip(text);
        QApplication::sendEvent(MainForm->StatusBar1, &tip);
        QApplication::processEvents();
        QVERIFY2(screen.contains(MainForm->frameGeometry()),
                 qPrintable(QString("%1: %2 px").arg(text).arg(MainForm->frameGeometry().width())));
        QVERIFY(MainForm->minimumSizeHint().width() <= screen.width());
        QVERIFY(MainForm->statusPanels[2]->geometry().right() <= MainForm->StatusBar1->width());
    }
    QCOMPARE(MainForm->statusPanels[1]->text(), tips.last());
}

// A window made wider than the screen opens inside its available area, a child window inside
// the main window's area.
void ShellTest::windowsOpenInsideTheirArea() {
    ClientFixture f;
    f.showMainWindow();
    const QRect screen = MainForm->screen()->availableGeometry();
    // Declared after the fixture, so it is destroyed before it and detaches from its parent
    // MainForm in time.
    QDialog wide(MainForm);
    wide.resize(screen.width() + 700, 300);
    // The dialog is both too wide and mostly off the right edge. On an area 1920 wide starting at
    // 0 it would be 2620 wide at x 1819, so it has to be shrunk and moved.
    wide.move(screen.right() - 100, screen.top());
    wide.show();
    QApplication::processEvents();
    QVERIFY2(screen.contains(wide.frameGeometry()),
             qPrintable(QString("%1 px at %2").arg(wide.frameGeometry().width()).arg(wide.x())));
    auto* child = new QWidget;
    child->resize(MainForm->mdiArea->viewport()->width() + 500, 200);
    MainForm->showChild(child);
    // A child window's geometry is relative to the viewport, so the allowed area starts at 0,0 and
    // not at the viewport's place on the screen.
    const QRect area(QPoint(0, 0), MainForm->mdiArea->viewport()->size());
    QVERIFY(area.contains(MainForm->mdiArea->activeSubWindow()->geometry()));
}

// With no browser (or no program for the document), the pupil is told and given its address.
void ShellTest::aDocumentWithNoProgramToOpenItSaysSo() {
    ClientFixture f;
    f.showMainWindow();
    arm::client::Shell::setRecording(false);
    QTemporaryDir nothing;  // no xdg-open, no browser
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", nothing.path().toUtf8());
    const QByteArray browser = qgetenv("BROWSER");
    qunsetenv("BROWSER");
    arm::client::Shell::openUrl("http://127.0.0.1:1/Instruction.pdf");
    qputenv("PATH", path);
    if (!browser.isEmpty()) qputenv("BROWSER", browser);
    arm::client::Shell::setRecording(true);
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text,
             QString("Не удалось открыть документ: на компьютере не найдена программа "
                     "для его просмотра. Адрес документа:\n"
                     "http://127.0.0.1:1/Instruction.pdf"));
}

void ShellTest::missingClientLibraryAtStartUp() {
    // The library name is changed before the client starts, and the error appears while the
    // fixture is being built, so it is read before the window is shown.
    ClientFixture f([](ClientSettings& s) { s.mysqlLibrary = "libmysql.dll"; });
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text,
             "Не найдена библиотека " + QCoreApplication::applicationDirPath() + "/libmysql.dll");
    // The program starts normally.
    f.showMainWindow();
    QVERIFY(MainForm->isVisible());
    QVERIFY(f.messages().isEmpty());
}

// Adds one source of settings at a time and loads after each: no file gives the built-in host, the
// computer's file replaces that, and the user's file wins over both.
void ShellTest::settingsOfTheUserElseOfTheComputer() {
    QTemporaryDir user, computer;
    // On Linux these variables name the user's and the computer's configuration folders. Pointing
    // them at temporary folders keeps real settings files out of the test.
    qputenv("XDG_CONFIG_HOME", user.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", computer.path().toUtf8());
    const QString appName = QCoreApplication::applicationName();
    const QString organisation = QCoreApplication::organizationName();
    // The organisation and application names form the path of the ini file, so they must agree
    // with the folder and file names that write() uses.
    QCoreApplication::setOrganizationName("Tevmir");
    QCoreApplication::setApplicationName("arm-participant");
    const auto write = [](const QString& root, const char* host) {
        const QString dir = root + "/Tevmir/arm-participant";
        QDir().mkpath(dir);
        QFile file(dir + "/arm-participant.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[server]\ninternet_host=") + host + "\n");
    };
    const QString builtIn = ClientSettings().internetHost;
    QCOMPARE(ClientSettings::load().internetHost, builtIn);
    write(computer.path(), "computer.example");
    QCOMPARE(ClientSettings::load().internetHost, QString("computer.example"));
    write(user.path(), "user.example");
    QCOMPARE(ClientSettings::load().internetHost, QString("user.example"));
    // These names are shared by the whole process, so the old ones are put back for the tests that
    // follow.
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(appName);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
}

// Covers two ways of noticing that the server dropped the session: through a guarded item, which
// shows its own refusal, and through a plain request, which shows the server's words. Both offer
// the login and leave userID at 0.
void ShellTest::sessionEndedOnTheServer() {
    ClientFixture f;
    f.showMainWindow();
    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->N17Click();
    QCOMPARE(MainForm->children().size(), 1);
    // Reading the messages also empties the list, so whatever opening the window produced is not
    // counted in the check below.
    f.messages();
    // The idle limit, a block or a password change elsewhere: the server forgets the session.
    f.server.database.run("DELETE FROM gor_sessions");
    bool loginOffered = false;
    onNextDialog([&](QDialog* d) {
        loginOffered = d == FormCheckauthorization;
        d->reject();
    });
    // The client still holds a user at this point; only asking the server reveals that the session
    // is gone, after which the item behaves as if nobody had logged in.
    MainForm->FindToolButton("ToolButton21")->click();  // take a test
    QVERIFY(loginOffered);
    const auto shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString("Вам необходимо авторизоваться.\n\rДля неавторизованного "
                                    "пользователя прохождение тестов невозможно"));
    QCOMPARE(DataForm->userID, 0);
    QCOMPARE(MainForm->statusPanels[0]->text(), QString("Не авторизованный пользователь"));
    QCOMPARE(MainForm->Image1->property("picture").toInt(), 0);
    // The pupil's windows are gone only after the event loop has had a turn, so the count is read
    // after it.
    QApplication::processEvents();
    QVERIFY(MainForm->children().isEmpty());
    // Outside a menu item (a child window's own request) the server's words come, then the login.
    f.login("ivanov@demo.arm", "Ivanov2026");
    f.server.database.run("DELETE FROM gor_sessions");
    loginOffered = false;
    onNextDialog([&](QDialog* d) {
        loginOffered = d == FormCheckauthorization;
        d->reject();
    });
    // Opening the dataset directly bypasses the menu guard, as a child window's own request does.
    // The refusal reaches runGuarded as an error.
    runGuarded([] {
        Dataset& data = DataForm->dataset("GeneralData");
        data.setParam("id", 1204);
        data.open();
    });
    QVERIFY(loginOffered);
    QCOMPARE(f.messages().value(0).text, QString("Требуется вход в личный кабинет"));
    QCOMPARE(DataForm->userID, 0);
}

// Counts the rows of gor_sessions on the server. The second login must replace the first session,
// leaving 1 row and not 2, and logout must remove the last one.
void ShellTest::newLoginAndLogoutEndTheServerSession() {
    ClientFixture f;
    const auto sessions = [&] {
        return std::get<std::int64_t>(
            f.server.database.run("SELECT count(*) FROM gor_sessions").rows.at(0).at(0));
    };
    f.login("ivanov@demo.arm", "Ivanov2026");
    f.login("petrova@demo.arm", "Petrova2026");
    QCOMPARE(sessions(), std::int64_t{1});
    DataForm->logout();  // as on the way out of the program
    QCOMPARE(sessions(), std::int64_t{0});
}

void ShellTest::bottomLinkOpensOnce() {
    ClientFixture f;
    f.showMainWindow();
    // A real mouse click goes through the panel's event handling, unlike a direct call of
    // Panel1Click. The list must hold the address exactly once, so a handler connected twice would
    // fail.
    QTest::mouseClick(MainForm->Panel1, Qt::LeftButton);
    QCOMPARE(arm::client::Shell::takeOpened(), QStringList({f.settings.webSite}));
}

ARM_WINDOW_TEST(ShellTest)

}  // namespace shell_test
#include "shell_test.moc"
