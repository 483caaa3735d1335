#pragma once
// The two waits of a test run that the pupil sees: the loading of the test at its start, and the
// sending of the last answers at its end. Neither is left by a stray key: leaving asks first.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace arm::client {

// "Загрузка теста…" while the questions, their choices and pictures come; the pupil may break
// the test off (asked first).
class TestLoadingWindow : public QDialog {
  public:
    explicit TestLoadingWindow(const QString& title, QWidget* parent = nullptr);
    void setProgress(int done, int total);
    // Why the loading waits ("" once it goes on).
    void setWaiting(const QString& why);
    bool brokenOff() const { return brokenOff_; }
    void done(int result) override;

    QLabel* Text;
    QProgressBar* Progress;
    QLabel* State;
    QPushButton* BreakOff;

  private:
    bool brokenOff_ = false;
};

// "Отправка ответов": the end of a run waits here for its last answers. No button is the
// default; the button, Esc and the close box ask before the wait is left.
class AnswersWaitWindow : public QDialog {
  public:
    // `leaveQuestion` is what the pupil is asked before he leaves.
    AnswersWaitWindow(QString leaveQuestion, QWidget* parent = nullptr);
    void setState(const QString& text);
    void done(int result) override;

    QLabel* Text;
    QPushButton* Leave;

  private:
    QString leaveQuestion_;
};

}  // namespace arm::client
