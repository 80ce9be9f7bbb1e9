/*
 * Fills its area with the palette's Window colour, so a new colour needs no painting code.
 */
#include "core/widgets/kelvo_shape.h"

TShape::TShape(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
}

void TShape::SetBrushColor(const QColor& color) {
  QPalette shape_palette = palette();
  shape_palette.setColor(QPalette::Window, color);
  setPalette(shape_palette);
}
