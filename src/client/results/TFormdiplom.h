#pragma once
// The pupil's diploma or certificate of an olympiad: the template fetched from the document
// server, his data drawn on it, shown at three scales and saved to a file.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include "PictureView.h"
#include "diploma/layouts.h"
#include "ui/LookupBox.h"

namespace arm::client {

class TFormdiplom : public QWidget {
    Q_OBJECT
  public:
    explicit TFormdiplom(QWidget* parent = nullptr);
    ~TFormdiplom() override;  // FormClose

    void FormCreate();
    // "Сформировать": the document of the chosen event.
    void BitBtn2Click();
    // A document may be made: the event is of the primary school, or the pupil's work is on
    // record.
    bool checkLoadWork();
    // The template's address for the pupil's status; sets `who` and `titleDoc`.
    QString getNameCanvas(int status);
    QString getNameCanvasOlympic(int status);
    void BitBtn4Click();  // the whole document in the window
    void BitBtn5Click();  // 100 %
    void BitBtn6Click();  // the window's width
    void BitBtn3Click();  // save

    QString who;
    QString titleDoc;

    QLabel* Label1;
    LookupBox* DBLookupComboBox1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QPushButton* BitBtn6;
    QProgressBar* ProgressBar1;
    QScrollArea* ScrollBox1;
    PictureView* Image1;
    QPushButton* BitBtn3;
    QPushButton* BitBtn1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // How the page is fitted: at its own size, whole in the window, or to the window's width;
    // the last two again whenever the window's size changes.
    enum class Fit { Own, Whole, Width };
    void refit();

    Fit fit_ = Fit::Own;
    int chosenEvent() const;
    QString templateUrl(const QString& path) const;
    void showDocument(const QString& url, diploma::Layout layout);
    diploma::Texts texts(diploma::Layout layout) const;
    void scaleView(double k);
};

extern TFormdiplom* Formdiplom;

}  // namespace arm::client
