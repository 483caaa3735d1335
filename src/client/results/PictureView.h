#pragma once
// The picture control of the diploma window: while it sizes itself it takes the picture's own
// pixel size, else the picture is stretched to whatever size it is given.
#include <QImage>
#include <QWidget>

namespace arm::client {

class PictureView : public QWidget {
  public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(QImage picture);
    const QImage& picture() const { return picture_; }
    void setAutoSize(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    QImage stretched_;  // the picture at the control's size, made once per size
    bool autoSize_ = true;
};

}  // namespace arm::client
