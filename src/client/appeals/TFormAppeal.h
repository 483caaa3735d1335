#pragma once
// The appeal with a file: the pupil's written appeal uploaded to the document server, which
// records the appeal together with the stored file.
#include <QProgressBar>
#include <QPushButton>

#include "AppealWindow.h"

namespace arm::client {

class TFormAppeal : public AppealWindow {
    Q_OBJECT
  public:
    explicit TFormAppeal(QWidget* parent = nullptr);
    ~TFormAppeal() override;  // FormClose

    void FormCreate();
    void BitBtn2Click();  // choose the file
    void BitBtn3Click();  // upload

    // U_P_E plus the file's extension with its dot, letter case kept ("" without one).
    static QString storedName(int user, int period, int olympiad, const QString& path);

    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QPushButton* BitBtn1;
    QString fileName;  // the chosen file's full path
};

extern TFormAppeal* FormAppeal;

}  // namespace arm::client
