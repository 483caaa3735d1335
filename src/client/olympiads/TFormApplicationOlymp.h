#pragma once
// Applications for the olympiads of the current period: tick them in the list and save.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

namespace arm::client {

class TFormApplicationOlymp : public QWidget {
    Q_OBJECT
  public:
    explicit TFormApplicationOlymp(QWidget* parent = nullptr);
    ~TFormApplicationOlymp() override;  // FormClose

    void FormCreate();
    bool CheckingList() const;
    // The olympiad ids of the ticked items, in list order.
    QStringList tickedOlympiads() const;
    void BitBtn1Click();
    // The olympiad id of a list item: the text before its first ".".
    static QString olympiadId(const QString& item);

    QLabel* Label2;
    QListWidget* CheckListBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

  protected:
    // Enter presses "Сохранить", the window's default button, while it is enabled.
    void keyPressEvent(QKeyEvent* event) override;
    // Unsaved ticks are asked about before the window closes.
    void closeEvent(QCloseEvent* event) override;

  private:
    int owner_ = 0;      // the pupil whose applications are shown
    QStringList saved_;  // the ticks as last read or saved
};

extern TFormApplicationOlymp* FormApplicationOlymp;

}  // namespace arm::client
