#pragma once
// The commission's decision on the pupil's appeal: for each contested task his claim and the
// conclusion side by side.
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>

#include "AppealWindow.h"

namespace arm::client {

class TFormAppealAnswer : public AppealWindow {
    Q_OBJECT
  public:
    explicit TFormAppealAnswer(QWidget* parent = nullptr);
    ~TFormAppealAnswer() override;  // FormClose

    void FormCreate();
    // Applies the admission rules and shows the outcome of the chosen olympiad's hearing.
    void getAnswer();

    QScrollArea* DBCtrlGrid1;
    QPushButton* BitBtn1;
    // One panel per contested task: its claim frame and its conclusion frame.
    QList<QGroupBox*> claimFrames;
    QList<QGroupBox*> conclusionFrames;

  protected:
    void resizeEvent(QResizeEvent* event) override;  // FormResize

  private:
    void clearPanels();
    void addPanel(const QString& task, const QString& claim, const QString& conclusion);
    void fitFrames();
    QWidget* panels_;
};

extern TFormAppealAnswer* FormAppealAnswer;

}  // namespace arm::client
