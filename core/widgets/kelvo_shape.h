// TShape: a plain filled rectangle that windows use as a drop shadow behind
// panels; the base window shows or hides the tall ones by ShowShadow.
#pragma once

#include <QFrame>

class TShape : public QFrame {
  Q_OBJECT

 public:
  explicit TShape(QWidget* parent = nullptr);
  // The fill colour.
  void SetBrushColor(const QColor& color);
};
