#include "core/widgets/kelvo_imager.h"

#include <QMouseEvent>
#include <QPainter>

TKelvoImager::TKelvoImager(QWidget* parent) : QWidget(parent) {}

bool TKelvoImager::SetPicture(const std::vector<uint8_t>& bytes, const std::string& extension) {
  bytes_ = bytes;
  extension_ = extension;
  image_ = QImage();
  if (!bytes_.empty())
    image_.loadFromData(reinterpret_cast<const uchar*>(bytes_.data()), static_cast<int>(bytes_.size()));
  update();
  return !image_.isNull();
}

void TKelvoImager::Clear() { SetPicture({}, {}); }

void TKelvoImager::SetStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void TKelvoImager::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  if (stretch_) {
    painter.drawImage(rect(), image_);
  } else {
    painter.drawImage(QPoint(0, 0), image_);
  }
}

void TKelvoImager::mouseDoubleClickEvent(QMouseEvent* event) {
  emit DoubleClicked();
  event->accept();
}
