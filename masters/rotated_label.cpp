/*
 * Draws a caption turned around the widget's centre and derives the size hint from the turned
 * text.
 */
#include "masters/rotated_label.h"

#include <QPainter>
#include <QTransform>

TRotatedLabel::TRotatedLabel(QWidget* parent) : QWidget(parent) {}

void TRotatedLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  adjustSize();
  update();
}

void TRotatedLabel::SetAngle(int degrees) {
  angle_ = degrees;
  adjustSize();
  update();
}

void TRotatedLabel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

// Qt turns clockwise for positive angles, hence the minus sign. A text of 100 by 20 at 90 degrees
// gives 20 by 100, and 22 by 102 with the margin.
QSize TRotatedLabel::sizeHint() const {
  const QRect text = fontMetrics().boundingRect(caption_.isEmpty() ? QStringLiteral(" ") : caption_);
  return QTransform().rotate(-angle_).mapRect(QRect(QPoint(0, 0), text.size())).size() + QSize(2, 2);
}

void TRotatedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QSize text = fontMetrics().boundingRect(caption_).size();
  // With the origin at the centre, the text rectangle is laid symmetrically around it.
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(-angle_);
  painter.drawText(QRect(-text.width() / 2, -text.height() / 2, text.width(), text.height()),
                   static_cast<int>(alignment_ | Qt::AlignVCenter), caption_);
}
