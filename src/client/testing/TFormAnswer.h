#pragma once
// The question window of a test: the question's HTML, its answer control, OK and break-off.
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>

#include <vector>

#include "HtmlView.h"

namespace arm::client {

struct infoAnswer {
    int chosen = 0;
    int rightAnswer = 0;  // the server keeps the right answers; it is never 1 here
    int id = 0;           // the answer's Id, sent when the answer is recorded
};

class TFormAnswer : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAnswer(QWidget* parent = nullptr);

    // Shows one answer control for the question's kind; choice answers come with their ids.
    void showFreeAnswer();
    void showChoices(bool several, const QStringList& answers, const std::vector<int>& ids);

    void RadioGroup1Click();
    void CheckListBox1ClickCheck(QListWidgetItem* item);
    bool checkAnswer() const;
    // Ids of the chosen answers, "12,15".
    QString chosenIds() const;
    // OK closes only with an answer chosen; the pupil's break-off (the button, Esc, the close
    // box) closes once he confirms it.
    void done(int result) override;
    // The run cannot go on (the countdown ran out, the server refused an answer for good, the
    // pupil who ran it is logged out): breaks off without asking.
    void endNow();
    // The choices are being fetched again (`why` they are not here yet): shown without them,
    // OK disabled, until showChoices(); "" once a try goes.
    void showLoading(const QString& why);
    // The window was closed without an answer (the pupil broke off, or the run ended).
    bool brokenOff() const { return brokenOff_; }
    // What the answers on their way say ("" hides the line); `trouble` in red, else in green.
    void showSendState(const QString& text, bool trouble);

    QProgressBar* ProgressBar1;
    QLabel* Label1;
    HtmlView* WebBrowser1;
    QLabel* Panel4;
    QGroupBox* RadioGroup1;
    QButtonGroup* radioButtons;
    QPlainTextEdit* Memo1;
    QLabel* MemoLeft;  // what is left of the free answer's 500 characters
    QListWidget* CheckListBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLabel* SendState;
    QLabel* LoadingState;
    std::vector<infoAnswer> infoAns;
    int kind = 1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fitContent();
    QSize questionNeeds() const;
    int answersNeed() const;

    QSplitter* splitter_;
    QWidget* lower_;
    QScrollArea* radioScroll_;
    bool borderMoved_ = false;
    QWidget* radioItems_;
    bool endedNow_ = false;
    bool brokenOff_ = false;
};

}  // namespace arm::client
