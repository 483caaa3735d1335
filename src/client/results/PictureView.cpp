/*
 * Paints an image one to one when the widget has the image's size, otherwise from a scaled copy
 * that paintEvent makes on demand and keeps until the size or picture changes.
 */
#include "PictureView.h"

#include <QPaintEvent>
#include <QPainter>

namespace arm::client {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    resize(0, 0);
}

void PictureView::setPicture(QImage picture) {
    picture_ = std::move(picture);
    // paintEvent compares only sizes, so without this a new picture at an unchanged stretched size
    // would show the old pixels.
    stretched_ = QImage();
    setAutoSize(autoSize_);
    update();
}

void PictureView::setAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && !picture_.isNull()) resize(picture_.size());
}

void PictureView::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    if (size() == picture_.size()) {
        painter.drawImage(event->rect(), picture_, event->rect());
        return;
    }
    // Scaled down with area averaging, which keeps thin letters readable.
    if (stretched_.size() != size())
        stretched_ = picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(event->rect(), stretched_, event->rect());
}

}  // namespace arm::client
