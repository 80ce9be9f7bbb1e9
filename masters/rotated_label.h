// TRotatedLabel: a caption drawn at an angle (degrees, counter-clockwise),
// the rotated label of master screens. It sizes itself to the rotated text.
#pragma once

#include <QWidget>

class TRotatedLabel : public QWidget {
  Q_OBJECT

 public:
  explicit TRotatedLabel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  int Angle() const { return angle_; }
  void SetAngle(int degrees);
  void SetAlignment(Qt::Alignment alignment);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  int angle_ = 0;
  Qt::Alignment alignment_ = Qt::AlignLeft;
};
