#pragma once
// The electronic appeal: a claim of at most 500 characters for each contested task of the
// olympiad's evaluation system, saved and edited task by task.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>

#include "AppealWindow.h"

namespace arm::client {

class TFormAppealEl : public AppealWindow {
    Q_OBJECT
  public:
    explicit TFormAppealEl(QWidget* parent = nullptr);
    ~TFormAppealEl() override;  // FormClose

    void FormCreate();
    void getEvalution();              // the tasks of the chosen olympiad
    void getClaim();                  // the stored claim for the chosen task
    void DBLookupComboBox1CloseUp();  // an olympiad chosen
    void DBLookupComboBox2CloseUp();  // a task chosen
    void BitBtn2Click();              // save

    static constexpr int kLongestClaim = 500;

    QLabel* Label3;
    LookupBox* DBLookupComboBox2;
    QLabel* Label4;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;

  private:
    void enableClaim(bool on);
    void showClaim(const QString& text);  // loaded text: nothing unsaved
    void Memo1Change();
    void markUnsaved(bool unsaved);
    bool loading_ = false;
    QSet<int> lodgedHere_;  // olympiads whose appeal this window lodged: still editable here
};

extern TFormAppealEl* FormAppealEl;

}  // namespace arm::client
