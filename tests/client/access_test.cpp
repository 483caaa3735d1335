// Every window of the workstation, opened as a pupil opens it, for a pupil who cannot use the
// mouse or see the screen well: named for a screen reader, reached by Tab in reading order,
// mnemonics on keys of their own, and whole on a small screen.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "ClientFixture.h"
#include "EveryWindow.h"
#include "WindowTests.h"
#include "accounts/TFormRegistration.h"
#include "app/TMainForm.h"
#include "olympiads/TFormMentor.h"
#include "olympiads/TFormMentorEdit.h"
#include "testing/TFormAnswer.h"
#include "ui/ElidedLabel.h"
#include "ui/Mnemonics.h"

namespace access_test {

using namespace arm::client;
using arm::test::ClientFixture;
using arm::test::frameOf;
using arm::test::visitEveryWindow;

namespace {

// What a pupil acts on (or reads as the state of a control).
const QSet<QAccessible::Role> kActionable = {
    QAccessible::PushButton,     QAccessible::CheckBox,     QAccessible::RadioButton,
    QAccessible::ComboBox,       QAccessible::EditableText, QAccessible::SpinBox,
    QAccessible::Slider,         QAccessible::Dial,         QAccessible::Table,
    QAccessible::ColumnHeader,   QAccessible::RowHeader,    QAccessible::List,
    QAccessible::Tree,           QAccessible::PageTab,      QAccessible::ButtonMenu,
    QAccessible::ButtonDropDown, QAccessible::Link,         QAccessible::MenuItem};

QString describe(QAccessibleInterface* node) {
    const QObject* object = node->object();
    return QString("%1 \"%2\"")
        .arg(qAccessibleRoleString(node->role()),
             object != nullptr ? object->objectName() : QString("(item)"));
}

// A drop-down on Linux speaks its value as its name and its label through the relation.
QString nameOf(QAccessibleInterface* node) {
    QString name = node->text(QAccessible::Name).trimmed();
    if (node->role() == QAccessible::ComboBox) {
        name = static_cast<QWidget*>(node->object())->accessibleName();
        for (const auto& [label, relation] : node->relations(QAccessible::Label))
            name += label->text(QAccessible::Name).trimmed();
    }
    return name;
}

// Walks the visible tree below `node`; returns how many actionable elements it met.
int walkNames(QAccessibleInterface* node, const QString& window, QStringList& unnamed) {
    if (node == nullptr || !node->isValid() || node->state().invisible) return 0;
    int seen = 0;
    if (kActionable.contains(node->role())) {
        ++seen;
        if (nameOf(node).isEmpty()) unnamed.append(window + ": " + describe(node));
    }
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child != nullptr && child->role() == QAccessible::Cell) continue;  // the data itself
        seen += walkNames(child, window, unnamed);
    }
    return seen;
}

// The controls Tab should reach in `scope`.
QList<QWidget*> tabStops(QWidget* scope) {
    QList<QWidget*> stops;
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (w->focusProxy() != nullptr || w->window() != scope->window()) continue;
        stops.append(w);
    }
    return stops;
}

QRect placeIn(QWidget* w, QWidget* scope) {
    return {w->mapTo(scope, QPoint(0, 0)), w->size()};
}

QString label(QWidget* w) {
    return QString("%1 %2").arg(w->metaObject()->className(), w->objectName());
}

// Presses Tab from the window's first control round to it again; the controls it meets, in order.
QList<QWidget*> tabRound(QWidget* scope, const QList<QWidget*>& stops) {
    QWidget* window = scope->window();
    QWidget* first = stops.first();
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> round = {window->focusWidget()};
    for (int i = 0; i < stops.size() * 2 + 4; ++i) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QWidget* now = window->focusWidget();
        if (now == round.first()) break;
        round.append(now);
    }
    return round;
}

// Reading order: each control lies below the one before it, or beside it to the right (in its
// row, or at the top of a column further right). Returns the first step that jumps back.
QString firstStepBack(QList<QWidget*> round, QWidget* scope) {
    // The round starts at the control read first: the topmost, then leftmost.
    const auto readFirst =
        std::min_element(round.begin(), round.end(), [&](QWidget* a, QWidget* b) {
            const QRect ra = placeIn(a, scope), rb = placeIn(b, scope);
            return std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left());
        });
    std::rotate(round.begin(), readFirst, round.end());
    for (int i = 1; i < round.size(); ++i) {
        const QRect before = placeIn(round[i - 1], scope), now = placeIn(round[i], scope);
        const bool below = now.top() >= before.bottom() - 2;
        const bool sameRow = now.top() < before.bottom() && now.bottom() > before.top();
        const bool rightward = sameRow ? now.left() >= before.left() : now.left() >= before.right();
        if (!below && !rightward) return label(round[i - 1]) + " -> " + label(round[i]);
    }
    return {};
}

// The keys of the mnemonics of a window's buttons and labels, by the controls that carry them.
void mnemonicKeys(QWidget* scope, QMultiMap<QChar, QString>& keys) {
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->buddy() != nullptr)
            text = l->text();
        const QChar m = mnemonicOf(text);
        if (!m.isNull()) keys.insert(keyOf(m), label(w));
    }
}

// The Alt keys of the main window: its items' Alt+letter keys and the menu bar's mnemonics.
void mainWindowAltKeys(QMultiMap<QChar, QString>& keys) {
    for (QAction* a : MainForm->findChildren<QAction*>())
        for (const QKeySequence& k : a->shortcuts())
            if (k[0].keyboardModifiers() == Qt::AltModifier && k[0].key() < 0x80 &&
                QChar(k[0].key()).isLetter())
                keys.insert(keyOf(QChar(k[0].key())), a->objectName());
    for (QAction* top : MainForm->MainMenu1->actions())
        if (const QChar m = mnemonicOf(top->text()); !m.isNull())
            keys.insert(keyOf(m), top->objectName());
}

// Whether `w` lies inside what a scroll area scrolls (it may be out of view by design).
bool scrolled(QWidget* w, QWidget* frame) {
    for (QWidget* up = w->parentWidget(); up != nullptr && up != frame; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
            area != nullptr && area->viewport() == up)
            return true;
    return false;
}

}  // namespace

class AccessTest : public QObject {
    Q_OBJECT
  private slots:
    void everyControlHasAName();
    void tabReachesEveryControlInReadingOrder();
    void mnemonicsOfAWindowLieOnKeysOfTheirOwn();
    void everyWindowFitsTheScreen();
    void pickersAndGridsWorkByKeys();
};

void AccessTest::everyControlHasAName() {
    ClientFixture f;
    QStringList unnamed;
    int elements = 0;
    const QStringList windows = visitEveryWindow(f, [&](QWidget* window, const QString& name) {
        elements += walkNames(QAccessible::queryAccessibleInterface(window), name, unnamed);
        // A grid's header is named as its grid (a screen reader says whose columns they are).
        for (auto* header : window->findChildren<QHeaderView*>()) {
            auto* grid = qobject_cast<QAbstractItemView*>(header->parentWidget());
            if (grid == nullptr || !header->isVisible()) continue;
            if (header->accessibleName().isEmpty() ||
                header->accessibleName() != grid->accessibleName())
                unnamed.append(name + ": the header of " + grid->objectName());
        }
    });
    qInfo("%lld windows, %d named elements", static_cast<long long>(windows.size()), elements);
    for (const QString& u : unnamed) qWarning("%s", qPrintable(u));
    QVERIFY2(unnamed.isEmpty(), qPrintable(QString("%1 unnamed").arg(unnamed.size())));
    QVERIFY(windows.size() >= 30);
}

void AccessTest::tabReachesEveryControlInReadingOrder() {
    ClientFixture f;
    QStringList faults;
    int stopsWalked = 0;
    visitEveryWindow(f, [&](QWidget* window, const QString& name) {
        if (window == MainForm) return;  // the menu, tool bar and child windows: by shortcut keys
        QWidget* scope = frameOf(window);
        const QList<QWidget*> stops = tabStops(scope);
        if (stops.isEmpty()) return;
        QList<QWidget*> round = tabRound(scope, stops);
        stopsWalked += static_cast<int>(round.size());
        for (QWidget* w : stops)
            if (!round.contains(w)) faults.append(name + ": Tab never reaches " + label(w));
        round.removeAll(scope);  // an MDI child's own frame takes the focus on the way round
        for (QWidget* w : round)
            if (!stops.contains(w)) faults.append(name + ": Tab leaves the window for " + label(w));
        if (const QString back = firstStepBack(round, scope); !back.isEmpty())
            faults.append(name + ": Tab jumps back, " + back);
        // Enter has a default button to press in every dialog.
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            bool hasDefault = false;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                hasDefault = hasDefault || (b->isDefault() && b->isVisible());
            if (!hasDefault) faults.append(name + ": no default button for Enter");
        }
    });
    qInfo("%d Tab stops walked", stopsWalked);
    for (const QString& fault : faults) qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults").arg(faults.size())));
}

void AccessTest::mnemonicsOfAWindowLieOnKeysOfTheirOwn() {
    ClientFixture f;
    QStringList clashes;
    const auto clash = [&](const QString& name, const QMultiMap<QChar, QString>& keys) {
        for (const QChar key : keys.uniqueKeys())
            if (keys.count(key) > 1)
                clashes.append(name + ": " + key + " " + QStringList(keys.values(key)).join(", "));
    };
    visitEveryWindow(f, [&](QWidget* window, const QString& name) {
        QMultiMap<QChar, QString> keys;
        mnemonicKeys(window, keys);
        if (window->window() == MainForm) mainWindowAltKeys(keys);  // a child shares its keys
        clash(name, keys);
    });
    // Each open menu's letters.
    for (QAction* top : MainForm->MainMenu1->actions()) {
        if (top->menu() == nullptr) continue;
        QMultiMap<QChar, QString> keys;
        int items = 0;
        for (QAction* a : top->menu()->actions()) {
            if (a->isSeparator()) continue;
            ++items;
            if (const QChar m = mnemonicOf(a->text()); !m.isNull())
                keys.insert(keyOf(m), a->objectName());
        }
        QCOMPARE(keys.size(), items);  // every item has one
        clash(top->objectName(), keys);
    }
    for (const QString& c : clashes) qWarning("%s", qPrintable(c));
    QVERIFY2(clashes.isEmpty(), qPrintable(QString("%1 clashes").arg(clashes.size())));
}

// Run by CTest at 1366 x 768 with the text at 125 % and at 1024 x 768 at 100 %.
void AccessTest::everyWindowFitsTheScreen() {
    if (!qgetenv("QT_QPA_PLATFORM").contains("configfile="))
        QSKIP("run on the screens of access_test_1366x768 and access_test_1024x768");
    ClientFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    qInfo("screen %d x %d (logical), scale %s", screen.width(), screen.height(),
          qgetenv("QT_SCALE_FACTOR").constData());
    QStringList faults;
    int windows = 0;
    // ARM_WINDOW_PICTURES=<folder> keeps a picture of each window, to look at after a change.
    const QString pictures = qEnvironmentVariable("ARM_WINDOW_PICTURES");
    visitEveryWindow(f, [&](QWidget* window, const QString& name) {
        ++windows;
        QWidget* frame = frameOf(window);
        if (!pictures.isEmpty())
            frame->window()->grab().save(QString("%1/%2-%3.png")
                                             .arg(pictures)
                                             .arg(windows, 2, 10, QChar('0'))
                                             .arg(QString(name).replace('/', '-')));
        const QRect area =
            frame->isWindow() ? screen : QRect(QPoint(0, 0), MainForm->mdiArea->viewport()->size());
        const QRect outer = frame->isWindow() ? frame->frameGeometry() : frame->geometry();
        if (!area.contains(outer))
            faults.append(QString("%1: %2 x %3 at %4,%5 outside %6 x %7")
                              .arg(name)
                              .arg(outer.width())
                              .arg(outer.height())
                              .arg(outer.x())
                              .arg(outer.y())
                              .arg(area.width())
                              .arg(area.height()));
        for (QWidget* w : frame->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow() || scrolled(w, frame)) continue;
            if (!frame->rect().contains(placeIn(w, frame)))
                faults.append(name + ": cut off at the window's edge, " + label(w));
            // A text that needs more room than it has is cut, unless it ends in "…" by design.
            const bool wraps = qobject_cast<QLabel*>(w) && static_cast<QLabel*>(w)->wordWrap();
            if ((qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && !wraps &&
                !qobject_cast<ElidedLabel*>(w) && w->sizeHint().width() > w->width() + 1)
                faults.append(QString("%1: text cut, %2 (%3 of %4 px)")
                                  .arg(name, label(w))
                                  .arg(w->width())
                                  .arg(w->sizeHint().width()));
        }
        // A question and its answers show whole, the demo's picture included: nothing in
        // the question window scrolls.
        if (auto* question = qobject_cast<TFormAnswer*>(window))
            for (auto* area : question->findChildren<QAbstractScrollArea*>()) {
                if (!area->isVisible()) continue;
                const int hidden =
                    area->verticalScrollBar()->maximum() + area->horizontalScrollBar()->maximum();
                if (hidden > 0)
                    faults.append(QString("%1: %2 scrolls by %3 px")
                                      .arg(name, area->objectName())
                                      .arg(hidden));
            }
    });
    qInfo("%d windows", windows);
    for (const QString& fault : faults) qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults").arg(faults.size())));
}

// The municipality chosen with the arrows brings its schools; a grid's row is chosen with the
// arrows and opened with Enter.
void AccessTest::pickersAndGridsWorkByKeys() {
    ClientFixture f;
    f.showMainWindow();
    QStringList schools;
    arm::test::onNextDialog([&](QDialog* d) {
        auto* form = static_cast<TFormRegistration*>(d);
        // The dialog takes the focus once its window is active, a moment after it is shown.
        QTRY_COMPARE(QApplication::focusWidget(), form->areaComboBox);
        const QString firstSchool = form->schoolComboBox->currentText();
        QTest::keyClick(form->areaComboBox, Qt::Key_Down);
        schools = {firstSchool, form->schoolComboBox->currentText()};
        QTest::keyClick(form->areaComboBox, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->schoolComboBox);
        d->reject();
    });
    MainForm->runItem("N38");
    QCOMPARE(schools.size(), 2);
    QVERIFY2(schools[0] != schools[1], qPrintable(schools.join(" / ")));

    f.login("ivanov@demo.arm", "Ivanov2026");
    MainForm->runItem("N12");
    auto* grid = FormMentor->DBGrid1;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QString opened;
    arm::test::onNextDialog([&](QDialog* d) {
        opened = static_cast<TFormMentorEdit*>(d)->Label2->text();
        QTest::keyClick(d, Qt::Key_Escape);  // Esc closes it unsaved
    });
    QVERIFY(grid->currentRow() > 0);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(opened, grid->datasetModel()->fieldValue(grid->currentRow(), "nameEdu").toString());
    QVERIFY(FormMentor->BitBtn1->isEnabled());  // the row is chosen, as by a click
    QVERIFY(f.messages().isEmpty());            // nothing was saved
}

ARM_WINDOW_TEST(AccessTest)

}  // namespace access_test
#include "access_test.moc"
