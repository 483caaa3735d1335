#pragma once
// The main window: MDI frame with the whole menu and tool bar, the status bar, the bottom panel
// with the web-site link and the login picture, and the hidden banner of the test countdown.
#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

#include "data/ClientSettings.h"

class QMdiArea;
class QMenuBar;
class QStatusBar;

namespace arm::client {

class TFormAnswer;
class TestRun;
class TFormTestUser;

class TMainForm : public QMainWindow {
    Q_OBJECT
  public:
    explicit TMainForm(const ClientSettings& settings, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Window handlers.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void ApplicationEvents1Hint(const QString& hint);
    void Panel1Click();

    // Open-or-raise: true when a child window of that name is open; it is brought to the front.
    bool Search_Window(const QString& GetNamePath_Window);
    // Shows a new MDI child (its object name is its window name).
    void showChild(QWidget* form);
    QList<QWidget*> children() const;

    // Menu rights.
    void Permission();
    QToolButton* FindToolButton(const QString& ToolButtonName) const;
    QAction* FindMnuItem(QMenuBar* Menu, const QString& MenuName) const;

    // The guard of a menu item: true when a pupil is logged in; otherwise the item's two-line
    // message, then the login flow, and the feature does not open.
    bool guard(const char* menuItem);
    // Shown after the rights at the first showing (the first-entry notice).
    std::function<void()> firstEntryNotice;
    // Whether the announcement for pupils is switched on, and the window that shows it.
    bool isViewAnn();
    std::function<void()> showAnnouncement;

    // Runs the handler of a menu item (or its tool button) in the error place. When the server
    // has ended the session, the pupil is logged out and the item's guard runs.
    void runItem(const QString& name);
    // Nobody is logged in any more: status bar, picture, and the child windows closed.
    void sessionEnded();

    // Opens a document of the document server (a path below its base address).
    void openDocument(const QString& path);

    // Menu handlers.
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N15Click();
    void N16Click();
    void N17Click();
    void N19Click();
    void N20Click();
    void N21Click();
    void N23Click();
    void N24Click();
    void N26Click();
    void N27Click();
    void N28Click();
    void N29Click();
    void N30Click();
    void N31Click();
    void N33Click();
    void N34Click();
    void N36Click();
    void N38Click();
    void N40Click();
    void N41Click();
    void N42Click();
    void N43Click();
    void N44Click();
    void N45Click();
    void N46Click();
    void N47Click();
    void N48Click();
    void N50Click();
    void N51Click();
    void onLine1Click();

    // The test run and the countdown of a timed test.
    bool isTesting();
    void StartTimer();
    void Timer1Timer();
    void StopTimer();
    void abortTest();
    void createAnswer1(int questionId);
    void createAnswer2(int questionId);
    void createAnswer3(int questionId);
    void writeData();
    // Leaves no run state behind; runs however the run ends.
    void endRun();
    // The answers on their way, in the question window and the status bar.
    void showSendState();
    // The server ended the session during a run: the login comes, and the same pupil's run goes
    // on; anyone else's login (or none) leaves the answers for his next login.
    void loginDuringRun(const QString& words);
    // Sends the answers an earlier program left on this computer for the pupil just logged in.
    void sendLeftAnswers();
    // A pupil logged in: another pupil's run windows end (his answers wait for his login), and
    // this pupil's answers still on their way go on.
    void settleRunsForPupil();
    // The run is on: not stopped by the time, a refusal of the run, or the pupil.
    bool runGoesOn() const;
    TFormTestUser* FormTestUser = nullptr;  // alive for the whole run
    TFormAnswer* FormAnswer = nullptr;      // the question window shown now
    std::unique_ptr<TestRun> run_;          // the run in progress
    // Runs whose end the pupil did not wait for: their answers are sent while the program runs.
    std::vector<std::unique_ptr<TestRun>> sendingRuns_;
    QString sendingDone_;  // said in the status bar for a while once such a run's answers went

    QMenuBar* MainMenu1;
    QToolBar* ToolBar1;
    QLabel* Panel2;
    QMdiArea* mdiArea;
    QStatusBar* StatusBar1;
    QLabel* statusPanels[3];
    QLabel* answersPanel;  // the answers of a run still on their way
    QLabel* Panel1;
    QLabel* Image1;
    QTimer* Timer1;
    QList<QIcon> ImageList1;

    QDateTime msStop;
    int duration = 0;
    bool LimitTimeTest = false;

    // The handler each menu item runs, by component name.
    QMap<QString, std::function<void()>> handlers;

  protected:
    void showEvent(QShowEvent* event) override;
    // A close asked for while a request waits comes once the waiting handler has gone on.
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showChoicesOf(int questionId, bool several);
    void keepSending(std::unique_ptr<TestRun> run);
    void buildMenu();
    void buildToolBar();
    // The children across the whole width one under another ("Горизонтально"), or across the
    // whole height side by side ("Вертикально").
    enum class Tiling { OneUnderAnother, SideBySide };
    void tile(Tiling how);
    ClientSettings settings_;
    bool shownOnce_ = false;
    bool closeDeferred_ = false;
};

extern TMainForm* MainForm;

// The ImageList1 pictures, indexes 0 to 40.
QList<QIcon> loadImageList();

}  // namespace arm::client
