/*
 * Keeps a picture both as the bytes it came from and as a decoded image, and paints it through the
 * display options. Setting a picture or options only records the new state and asks for a repaint.
 * Applying the effects and scaling wait for Drawn(), which rebuilds its cached image only when the
 * picture, the options or the widget's size have changed.
 */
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
  // A new picture can arrive with the same options and size, which the comparison in Drawn() could
  // not tell from the old one, so the cache is dropped by hand.
  drawn_valid_ = false;
  update();
  return !image_.isNull();
}

void TKelvoImager::Clear() { SetPicture({}, {}); }

void TKelvoImager::SetStretch(bool stretch) {
  TImagerOptions options = options_;
  options.DrawStyle = stretch ? TImagerDrawStyle::dsStretch : TImagerDrawStyle::dsNormal;
  SetOptions(options);
}

void TKelvoImager::SetOptions(const TImagerOptions& options) {
  options_ = options;
  update();
}

const QImage& TKelvoImager::Drawn() {
  if (drawn_valid_ && drawn_options_ == options_ && drawn_size_ == size()) return drawn_;
  drawn_ = ApplyImagerOptions(image_, options_);
  // Scaled once here, so a paint only copies.
  const QRect target = ImagerTarget(drawn_.size(), rect(), options_.DrawStyle);
  if (!drawn_.isNull() && options_.DrawStyle != TImagerDrawStyle::dsTile && target.size() != drawn_.size() &&
      !target.isEmpty())
    drawn_ = drawn_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The painter's own format: a paint is then a plain copy.
  if (!drawn_.isNull()) drawn_.convertTo(QImage::Format_ARGB32_Premultiplied);
  drawn_options_ = options_;
  drawn_size_ = size();
  drawn_valid_ = true;
  return drawn_;
}

void TKelvoImager::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  DrawImagerPicture(painter, Drawn(), rect(), options_.DrawStyle);
}

void TKelvoImager::mouseDoubleClickEvent(QMouseEvent* event) {
  emit DoubleClicked();
  event->accept();
}
