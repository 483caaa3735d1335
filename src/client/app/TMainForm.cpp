#include "TMainForm.h"
#include "ui/ModalDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include "MainMenuTable.h"
#include "core/test_report.h"
#include "data/RequestWait.h"
#include "data/TDataForm.h"
#include "testing/TestRun.h"
#include "ui/ElidedLabel.h"
#include "ui/ErrorHandling.h"
#include "ui/MessageBox.h"
#include "ui/Mnemonics.h"
#include "ui/ScreenFit.h"
#include "ui/Shell.h"
#include "ui/StatusNote.h"
#include "ui/TFormNetSelect.h"

namespace arm::client {

TMainForm* MainForm = nullptr;

QList<QIcon> loadImageList() {
    QList<QIcon> icons;
    for (int i = 0; i <= 40; ++i) {
        QIcon icon;
        for (int size : {16, 22, 32, 48})
            icon.addFile(QString(":/ImageList1/%1/%2.png").arg(i).arg(size));
        icons.append(icon);
    }
    return icons;
}

TMainForm::TMainForm(const ClientSettings& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
    setObjectName("MainForm");
    ImageList1 = loadImageList();
    setWindowIcon(ImageList1.value(kPictureLoggedIn));

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    setMenuBar(MainMenu1);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(22, 22));
    ToolBar1->setCursor(Qt::PointingHandCursor);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    // The button that shows the tool buttons a narrow window has no room for.
    if (auto* more = ToolBar1->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName("Другие кнопки панели инструментов");

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QLabel(central);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(41);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setStyleSheet("QLabel { background: #1f3b73; color: white; font-weight: bold; }");
    Panel2->setAccessibleDescription("Оставшееся время тестирования");
    Panel2->hide();

    mdiArea = new QMdiArea(central);
    mdiArea->setObjectName("MDIClient");
    mdiArea->setBackground(palette().brush(QPalette::Dark));

    StatusBar1 = new QStatusBar(central);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(23);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setToolTip("Строка статуса");
    StatusBar1->setStatusTip("Строка статуса");
    StatusBar1->setAutoFillBackground(true);
    StatusBar1->setStyleSheet(
        "QStatusBar { background: palette(mid); } QStatusBar::item { border: none; }"
        "QLabel { border: 1px solid palette(dark); padding: 0 4px; }");
    // The user, the hint (takes the rest), the countdown (wide enough for its longest text).
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = i == 1 ? new ElidedLabel(StatusBar1) : new QLabel(StatusBar1);
        statusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusBar1->addWidget(statusPanels[i], i == 1 ? 1 : 0);
    }
    // The answers of a run on their way: shown beside the hint, sharing its room, never
    // widening the window.
    answersPanel = new ElidedLabel(StatusBar1);
    answersPanel->setObjectName("AnswersPanel");
    answersPanel->hide();
    StatusBar1->addWidget(answersPanel, 2);
    statusPanels[0]->setAccessibleDescription("Пользователь");
    statusPanels[1]->setAccessibleDescription("Подсказка");
    statusPanels[2]->setAccessibleDescription("Оставшееся время тестирования");
    answersPanel->setAccessibleDescription("Отправка ответов");
    statusPanels[0]->setFixedWidth(350);
    statusPanels[2]->setFixedWidth(
        statusPanels[2]->fontMetrics().horizontalAdvance(
            QString::fromStdString(countdownText(99LL * 3600 * 1000 - 1))) +
        16);

    Panel1 = new QLabel(central);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(23);
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // never widens the window
    Panel1->setCursor(Qt::PointingHandCursor);
    Panel1->setToolTip("Открыть сайт \"Тевмир\" в браузере по умолчанию");
    Panel1->setStatusTip(Panel1->toolTip());
    Panel1->setStyleSheet(
        "QLabel#Panel1 { background: palette(window); color: black; "
        "font-family: 'MS Sans Serif'; font-size: 16px; padding-left: 6px; }");
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(26, 21);
    Image1->setAlignment(Qt::AlignCenter);

    layout->addWidget(Panel2);
    layout->addWidget(mdiArea, 1);
    layout->addWidget(StatusBar1);
    layout->addWidget(Panel1);
    setCentralWidget(central);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
    // A session the server has ended, met outside a menu item: every open dialog is closed
    // unsaved, and once their loops have returned, the pupil's windows close, the server's words
    // come, then the login.
    setErrorHandler([this](const std::exception& error) {
        if (dynamic_cast<const SessionEnded*>(&error) == nullptr) return false;
        const QString text = QString::fromUtf8(error.what());
        afterModalDialogs([this, text] {
            runGuarded([this, text] {
                sessionEnded();
                MessageBox::error(text);
                N2Click();
            });
        });
        return true;
    });

    // A window's note of a success stands where the hints are for a few seconds, then the hint
    // comes back (unless something else has been put there meanwhile).
    setStatusNoteShower([this](const QString& text) {
        const QString hint = statusPanels[1]->text();
        statusPanels[1]->setText(text);
        QTimer::singleShot(6000, statusPanels[1], [label = statusPanels[1], text, hint] {
            if (label->text() == text) label->setText(hint);
        });
    });

    // A request waiting for the server says so where the hints are, and gives the hint back.
    RequestWait::setStatusShower(
        [this, hint = QString(), shown = false](const QString& text) mutable {
            if (!text.isEmpty() && !shown) hint = statusPanels[1]->text();
            shown = !text.isEmpty();
            statusPanels[1]->setText(shown ? text : hint);
        });

    handlers = {
        {"N2", [this] { N2Click(); }},   {"N3", [this] { N3Click(); }},
        {"N4", [this] { N4Click(); }},   {"N5", [this] { N5Click(); }},
        {"N7", [this] { N7Click(); }},   {"N8", [this] { N8Click(); }},
        {"N9", [this] { N9Click(); }},   {"N11", [this] { N11Click(); }},
        {"N12", [this] { N12Click(); }}, {"N13", [this] { N13Click(); }},
        {"N15", [this] { N15Click(); }}, {"N16", [this] { N16Click(); }},
        {"N17", [this] { N17Click(); }}, {"N19", [this] { N19Click(); }},
        {"N20", [this] { N20Click(); }}, {"N21", [this] { N21Click(); }},
        {"N23", [this] { N23Click(); }}, {"N24", [this] { N24Click(); }},
        {"N26", [this] { N26Click(); }}, {"N27", [this] { N27Click(); }},
        {"N28", [this] { N28Click(); }}, {"N29", [this] { N29Click(); }},
        {"N30", [this] { N30Click(); }}, {"N31", [this] { N31Click(); }},
        {"N33", [this] { N33Click(); }}, {"N34", [this] { N34Click(); }},
        {"N36", [this] { N36Click(); }}, {"N38", [this] { N38Click(); }},
        {"N40", [this] { N40Click(); }}, {"N41", [this] { N41Click(); }},
        {"N42", [this] { N42Click(); }}, {"N43", [this] { N43Click(); }},
        {"N44", [this] { N44Click(); }}, {"N45", [this] { N45Click(); }},
        {"N46", [this] { N46Click(); }}, {"N47", [this] { N47Click(); }},
        {"N48", [this] { N48Click(); }}, {"N50", [this] { N50Click(); }},
        {"N51", [this] { N51Click(); }}, {"onLine1", [this] { onLine1Click(); }},
    };
    buildMenu();
    buildToolBar();
    qApp->installEventFilter(this);
    FormCreate();
}

namespace {

void giveMnemonics(const QList<QAction*>& actions, QSet<QChar>& taken) {
    QList<QAction*> items;
    QStringList captions;
    for (QAction* action : actions) {
        if (action->isSeparator()) continue;
        items.append(action);
        captions.append(action->text().section('\t', 0, 0));
    }
    const QStringList marked = withMnemonics(captions, taken);
    for (int i = 0; i < items.size(); ++i) {
        const QString keys = items[i]->text().section('\t', 1);
        items[i]->setText(keys.isEmpty() ? marked[i] : marked[i] + '\t' + keys);
    }
}

}  // namespace

void TMainForm::buildMenu() {
    QMap<QString, QMenu*> menus;
    for (const auto& item : menuItems()) {
        const QString name = item.name;
        if (item.parent == nullptr && QString(item.name) != "N34") {
            QMenu* menu = MainMenu1->addMenu(item.caption);
            menu->menuAction()->setObjectName(name);
            menu->setToolTipsVisible(true);
            menus[name] = menu;
            continue;
        }
        QMenu* menu = item.parent ? menus.value(item.parent) : nullptr;
        if (QString(item.caption) == "-") {
            menu->addSeparator()->setObjectName(name);
            continue;
        }
        auto* action = new QAction(item.caption, this);
        action->setObjectName(name);
        action->setProperty("picture", item.picture);
        if (item.picture >= 0 && item.parent != nullptr)
            action->setIcon(ImageList1.value(item.picture));
        action->setStatusTip(item.hint);
        if (*item.keys != '\0') action->setShortcut(QKeySequence(item.keys));
        // A disabled top-level item blocks its sub-items and their keys.
        QAction* top = menu ? menu->menuAction() : nullptr;
        connect(action, &QAction::triggered, this, [this, name, top] {
            if (top != nullptr && !top->isEnabled()) return;
            runItem(name);
        });
        if (menu) {
            menu->addAction(action);
        } else {
            MainMenu1->addAction(action);
        }
    }
    // Mnemonics: the menu bar's on keys that no Alt combination of the menu and no "&Закрыть" of
    // a child window uses; each menu's own.
    QSet<QChar> altKeys = {keyOf(QChar(0x0437))};  // "з"
    for (QAction* action : findChildren<QAction*>())
        for (const QKeySequence& keys : action->shortcuts())
            if (keys[0].keyboardModifiers() == Qt::AltModifier && keys[0].key() < 0x80 &&
                QChar(keys[0].key()).isLetter())
                altKeys.insert(keyOf(QChar(keys[0].key())));
    giveMnemonics(MainMenu1->actions(), altKeys);
    for (QMenu* menu : menus) {
        QSet<QChar> none;
        giveMnemonics(menu->actions(), none);
    }
    // "Окна" lists the open child windows after its own items.
    QMenu* windows = menus.value("N39");
    connect(windows, &QMenu::aboutToShow, this, [this, windows] {
        for (QAction* a : windows->actions())
            if (a->property("childWindow").toBool()) delete a;
        const auto subs = mdiArea->subWindowList();
        if (!subs.isEmpty()) windows->addSeparator()->setProperty("childWindow", true);
        for (QMdiSubWindow* sub : subs) {
            QAction* a = windows->addAction(sub->windowTitle());
            a->setProperty("childWindow", true);
            a->setCheckable(true);
            a->setChecked(sub == mdiArea->activeSubWindow());
            connect(a, &QAction::triggered, this,
                    [this, sub] { mdiArea->setActiveSubWindow(sub); });
        }
    });
}

void TMainForm::buildToolBar() {
    QMap<QString, int> pictures;
    QMap<QString, QString> captions;
    for (const auto& item : menuItems()) {
        pictures[item.name] = item.picture;
        captions[item.name] = item.caption;
    }
    for (const auto& def : toolButtons()) {
        if (def.hint == nullptr) {
            auto* gap = new QWidget(ToolBar1);
            gap->setObjectName(def.name);
            gap->setFixedWidth(8);
            ToolBar1->addWidget(gap);
            continue;
        }
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(def.name);
        button->setIcon(ImageList1.value(pictures.value(def.menuItem)));
        button->setToolTip(def.hint);
        button->setStatusTip(def.hint);
        button->setAccessibleName(captions.value(def.menuItem));  // a picture says it to no reader
        button->setAutoRaise(true);
        ToolBar1->addWidget(button);
        if (!def.runsHandler) continue;
        const QString item = def.menuItem;
        connect(button, &QToolButton::clicked, this, [this, item] { runItem(item); });
    }
}

TMainForm::~TMainForm() {
    setErrorHandler(nullptr);
    RequestWait::setStatusShower(nullptr);
}

void TMainForm::runItem(const QString& name) {
    if (!handlers.contains(name)) return;
    runGuarded([this, name] {
        try {
            handlers[name]();
        } catch (const SessionEnded&) {
            // Logged out, then the item behaves as if nobody had been logged in.
            const QByteArray item = name.toUtf8();
            if (guardLine(item.constData()) == nullptr) throw;
            sessionEnded();
            guard(item.constData());
        }
    });
}

void TMainForm::sessionEnded() {
    cancelAfterModalDialogs();  // ended here already
    DataForm->forgetSession();
    statusPanels[0]->setText("Не авторизованный пользователь");
    N44Click();  // every child window needs a login
    FormActivate();
}

void TMainForm::FormCreate() {
    LimitTimeTest = false;
    setWindowTitle(settings_.organisationName + ". АРМ участника");
    Panel1->setText("Региональная информационная система «" + settings_.organisationName +
                    "»  ·  " + settings_.webSite);
    statusPanels[0]->setText("Не авторизованный пользователь");
    statusPanels[1]->setText("Здесь будут размещаться краткие подсказки");
    Timer1->start();
    FormActivate();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // After the window is on the screen: the rights request and the notice may take a while.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMainForm::FormShow() {
    FormActivate();
    // The rights query is the first request; when it fails the rest is skipped.
    runGuarded([this] {
        Permission();
        if (firstEntryNotice) firstEntryNotice();
    });
}

void TMainForm::FormActivate() {
    if (DataForm != nullptr) {
        const int picture = DataForm->userID < 1 ? kPictureLoggedOut : kPictureLoggedIn;
        Image1->setPixmap(ImageList1.value(picture).pixmap(QSize(21, 21)));
        Image1->setProperty("picture", picture);
    }
    Image1->update();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closed now, the program would end under the handler still waiting for its reply, and
    // linger unseen until the transfer ends.
    if (RequestWait::waiting()) {
        event->ignore();
        if (!closeDeferred_) {
            closeDeferred_ = true;
            RequestWait::afterWaits([this] {
                closeDeferred_ = false;
                close();
            });
        }
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // An empty tip (the mouse left the control) empties the panel too.
        ApplicationEvents1Hint(static_cast<QStatusTipEvent*>(event)->tip());
    } else if (watched == Panel1 && event->type() == QEvent::MouseButtonRelease) {
        runGuarded([this] { Panel1Click(); });
    } else if (watched == Panel1 && event->type() == QEvent::Resize) {
        Image1->move(Panel1->width() - Image1->width(), 1);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ApplicationEvents1Hint(const QString& hint) {
    statusPanels[1]->setText(hint);
}

void TMainForm::Panel1Click() {
    Shell::openUrl(settings_.webSite);
}

bool TMainForm::Search_Window(const QString& GetNamePath_Window) {
    bool found = false;
    const auto subs = mdiArea->subWindowList();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        QMdiSubWindow* sub = *it;
        if (sub->widget() != nullptr && sub->widget()->objectName() == GetNamePath_Window) {
            if (sub->isMinimized()) sub->showNormal();
            mdiArea->setActiveSubWindow(sub);
            sub->raise();
            found = true;
        }
    }
    return found;
}

namespace {

// An MDI child closed by its own means (a button, close()) closes its frame with it, once its
// own close handler agrees (it may ask about unsaved work). Watches both: the frame's own close
// (its close box, "Закрыть все") closes the form as usual, which asks the form too.
class ChildCloser : public QObject {
  public:
    explicit ChildCloser(QMdiSubWindow* frame) : QObject(frame), frame_(frame) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        if (watched == frame_) {
            frameClosing_ = true;
            return false;
        }
        if (frameClosing_ || askingForm_) {
            frameClosing_ = false;
            return false;
        }
        // The form is asked here, while its own close is under way: the frame's close then
        // finds it closing already and does not ask again.
        QCloseEvent ask;
        askingForm_ = true;
        QCoreApplication::sendEvent(watched, &ask);
        askingForm_ = false;
        event->ignore();
        if (ask.isAccepted()) frame_->close();
        return true;
    }

  private:
    QMdiSubWindow* frame_;
    bool frameClosing_ = false;
    bool askingForm_ = false;
};

}  // namespace

void TMainForm::showChild(QWidget* form) {
    const QSize clientArea = form->size();
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = mdiArea->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(form->windowTitle());
    sub->setWindowIcon(form->windowIcon());
    auto* closer = new ChildCloser(sub);
    sub->installEventFilter(closer);
    form->installEventFilter(closer);
    form->show();
    sub->show();
    // The frame is sized so that the form keeps the client area it was made with.
    sub->resize(sub->size() - form->size() + clientArea);
    keepInside(sub, QRect(QPoint(0, 0), mdiArea->viewport()->size()));
    mdiArea->setActiveSubWindow(sub);
}

QList<QWidget*> TMainForm::children() const {
    QList<QWidget*> out;
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) out.append(sub->widget());
    return out;
}

QToolButton* TMainForm::FindToolButton(const QString& ToolButtonName) const {
    for (auto* button : ToolBar1->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->objectName() == ToolButtonName) return button;
    return nullptr;
}

namespace {

QAction* findIn(const QList<QAction*>& actions, const QString& name) {
    for (QAction* action : actions) {
        if (action->objectName() == name) return action;
        if (QMenu* sub = action->menu())
            if (QAction* found = findIn(sub->actions(), name)) return found;
    }
    return nullptr;
}

}  // namespace

QAction* TMainForm::FindMnuItem(QMenuBar* Menu, const QString& MenuName) const {
    return findIn(Menu->actions(), MenuName);
}

void TMainForm::Permission() {
    Dataset& rights = DataForm->dataset("menuRights");
    rights.close();
    rights.open();
    rights.first();
    while (!rights.eof()) {
        if (rights.asInteger("permission") == 0) {
            const QString buttonName = rights.asString("ToolButton");
            const QString itemName = rights.asString("MenuItem");
            if (QToolButton* button = FindToolButton(buttonName)) {
                button->setEnabled(false);
            } else if (!buttonName.isEmpty()) {
                qWarning("Права доступа: на панели нет кнопки %s", qPrintable(buttonName));
            }
            if (QAction* item = FindMnuItem(MainMenu1, itemName)) {
                item->setEnabled(false);
            } else if (!itemName.isEmpty()) {
                qWarning("Права доступа: в меню нет пункта %s", qPrintable(itemName));
            }
        }
        rights.next();
    }
    rights.close();
}

bool TMainForm::guard(const char* menuItem) {
    if (DataForm == nullptr) return false;
    if (DataForm->userID >= 1) return true;
    MessageBox::error(QString("Вам необходимо авторизоваться.\n\r") + guardLine(menuItem));
    N2Click();
    return false;
}

// Window arrangement.
void TMainForm::N40Click() {
    mdiArea->cascadeSubWindows();
}
void TMainForm::N41Click() {  // "Горизонтально"
    tile(Tiling::OneUnderAnother);
}
void TMainForm::N42Click() {  // "Вертикально"
    tile(Tiling::SideBySide);
}

void TMainForm::tile(Tiling how) {
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (!sub->isMinimized()) subs.append(sub);
    if (subs.isEmpty()) return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = static_cast<int>(subs.size());
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        if (how == Tiling::OneUnderAnother) {
            const int h = area.height() / n;
            subs[i]->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            subs[i]->setGeometry(i * w, 0, w, area.height());
        }
    }
}

void TMainForm::N43Click() {
    const auto subs = mdiArea->subWindowList();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) (*it)->showMinimized();
}

void TMainForm::N44Click() {
    const auto subs = mdiArea->subWindowList();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) (*it)->close();
}

void TMainForm::N34Click() {
    close();
}

void TMainForm::N50Click() {
    TFormNetSelect dialog(this);
    if (execModal(dialog) != QDialog::Accepted) return;
    DataForm->selectNetwork(dialog.choice());
}

}  // namespace arm::client
