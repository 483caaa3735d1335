#pragma once
// The pupil's own results of finished tests, question by question, as an HTML table.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "HtmlView.h"
#include "ui/LookupBox.h"

namespace arm::client {

class TFormTestUserView : public QWidget {
    Q_OBJECT
  public:
    explicit TFormTestUserView(QWidget* parent = nullptr);
    ~TFormTestUserView() override;
    void FormCreate();
    void createHTML();
    int keyValue() const;
    // The report last built, as written into the browser.
    QString html() const { return html_; }

    QLabel* StaticText1;
    LookupBox* DBLookupComboBox1;
    HtmlView* WebBrowser1;
    QToolButton* SpeedButton1;
    QPushButton* BitBtn1;

  private:
    QString html_;
};

extern TFormTestUserView* FormTestUserView;

}  // namespace arm::client
