#pragma once
// The announcement window: the RTF announcement for pupils on its background colour.
#include <QDialog>
#include <QPushButton>
#include <QTextEdit>

namespace arm::client {

class TFormAnnPrewiew : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAnnPrewiew(QWidget* parent = nullptr);
    void FormShow();

    QTextEdit* RichEdit1;
    QPushButton* BitBtn1;

  protected:
    void showEvent(QShowEvent* event) override;
};

// Shows an RTF (or plain) document in a rich-text box.
void showRichText(QTextEdit* box, const QString& document);
// A Windows colour value 0x00BBGGRR.
QColor windowsColor(int value);

}  // namespace arm::client
