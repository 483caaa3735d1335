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
    void BitBtn1Click();
    // The olympiad id of a list item: the text before its first ".".
    static QString olympiadId(const QString& item);

    QLabel* Label2;
    QListWidget* CheckListBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
};

extern TFormApplicationOlymp* FormApplicationOlymp;

}  // namespace arm::client
