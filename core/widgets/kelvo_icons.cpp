#include "core/widgets/kelvo_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "core/widgets/eform.h"

namespace {

// Every picture is drawn on a 16 × 16 grid and scaled to its pixmap.
constexpr qreal kGrid = 16.0;

enum class TShape {
  None,
  Tick,
  Cross,
  Screen,
  Printer,
  Door,
  Information,
  Funnel,
  List,
  Plus,
  Minus,
  Folder,
  Disk,
  Sigma,
  Coin,
  Play,
  ArrowLeft,
  ArrowRight,
  BarCode,
  Bin,
  Exchange,
  Sheet,
  Reload,
  Scales,
  Gear,
  Reset,
  Book,
  Padlock,
  PadlockOpen,
  Person,
};

// The shapes of the button image list, by image index.
constexpr TShape kButtonShapes[kButtonImageCount] = {
    TShape::Tick,      TShape::Cross,   TShape::Screen,     TShape::Printer, TShape::Door,   TShape::Information,
    TShape::Funnel,    TShape::List,    TShape::Plus,       TShape::Minus,   TShape::Folder, TShape::Disk,
    TShape::Sigma,     TShape::Coin,    TShape::Play,       TShape::ArrowLeft, TShape::BarCode, TShape::Bin,
    TShape::Exchange,  TShape::None,    TShape::Sheet,      TShape::Reload,  TShape::Funnel, TShape::Scales,
    TShape::Gear,      TShape::Reset,   TShape::None,       TShape::Book,    TShape::None,   TShape::List,
    TShape::Padlock,   TShape::ArrowRight, TShape::Play,    TShape::None,    TShape::None,   TShape::Person,
};

QPen Stroke(const QColor& colour, qreal width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void DrawPadlock(QPainter& p, bool open) {
  p.setPen(Stroke(QColor(0x60, 0x60, 0x60), 1.6));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  if (open) {
    shackle.moveTo(11.5, 7);
    shackle.lineTo(11.5, 4.5);
    shackle.arcTo(QRectF(8, 1, 7, 7), 0, 180);
  } else {
    shackle.moveTo(4.5, 7);
    shackle.lineTo(4.5, 4.5);
    shackle.arcTo(QRectF(4.5, 1, 7, 7), 180, -180);
    shackle.lineTo(11.5, 7);
  }
  p.drawPath(shackle);
  p.setPen(Stroke(QColor(0x8a, 0x6d, 0x1e), 1));
  p.setBrush(QColor(0xe8, 0xb9, 0x2e));
  p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x5a, 0x45, 0x10));
  p.drawEllipse(QPointF(8, 10.5), 1.2, 1.2);
  p.drawRect(QRectF(7.5, 10.5, 1, 2.5));
}

void DrawArrow(QPainter& p, bool left, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  QPolygonF arrow;
  if (left) {
    arrow << QPointF(2, 8) << QPointF(8, 2.5) << QPointF(8, 5.5) << QPointF(14, 5.5) << QPointF(14, 10.5)
          << QPointF(8, 10.5) << QPointF(8, 13.5);
  } else {
    arrow << QPointF(14, 8) << QPointF(8, 2.5) << QPointF(8, 5.5) << QPointF(2, 5.5) << QPointF(2, 10.5)
          << QPointF(8, 10.5) << QPointF(8, 13.5);
  }
  p.drawPolygon(arrow);
}

void DrawLines(QPainter& p, qreal left, qreal right, std::initializer_list<qreal> rows) {
  for (qreal y : rows) p.drawLine(QPointF(left, y), QPointF(right, y));
}

void DrawShape(QPainter& p, TShape shape) {
  const QColor green(0x2e, 0x8b, 0x3e);
  const QColor red(0xc6, 0x28, 0x28);
  const QColor blue(0x1f, 0x5f, 0xa8);
  const QColor grey(0x55, 0x5f, 0x6b);
  switch (shape) {
    case TShape::None:
      break;
    case TShape::Tick:
      p.setPen(Stroke(green, 2.6));
      p.drawPolyline(QPolygonF() << QPointF(2.5, 8.5) << QPointF(6.5, 12.5) << QPointF(13.5, 3.5));
      break;
    case TShape::Cross:
      p.setPen(Stroke(red, 2.6));
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    case TShape::Screen:
      p.setPen(Stroke(grey, 1.2));
      p.setBrush(QColor(0xbf, 0xdc, 0xf5));
      p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
      p.drawLine(QPointF(8, 11.5), QPointF(8, 13.5));
      p.drawLine(QPointF(5, 14), QPointF(11, 14));
      break;
    case TShape::Printer:
      p.setPen(Stroke(grey, 1.1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(0x9a, 0xa5, 0xb1));
      p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 10, 7, 4.5));
      break;
    case TShape::Door:
      p.setPen(Stroke(QColor(0x6b, 0x45, 0x1f), 1.1));
      p.setBrush(QColor(0xb7, 0x7b, 0x3c));
      p.drawRect(QRectF(2.5, 1.5, 7, 13));
      p.setPen(Stroke(red, 1.8));
      p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
      p.drawPolyline(QPolygonF() << QPointF(12, 5.5) << QPointF(14.5, 8) << QPointF(12, 10.5));
      break;
    case TShape::Information:
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      p.drawEllipse(QRectF(1, 1, 14, 14));
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 4.6), 1.2, 1.2);
      p.drawRect(QRectF(7, 6.8, 2, 5.6));
      break;
    case TShape::Funnel:
      p.setPen(Stroke(grey, 1));
      p.setBrush(QColor(0x4a, 0x90, 0xd9));
      p.drawPolygon(QPolygonF() << QPointF(1.5, 2.5) << QPointF(14.5, 2.5) << QPointF(9.5, 8.5) << QPointF(9.5, 14)
                                << QPointF(6.5, 12.5) << QPointF(6.5, 8.5));
      break;
    case TShape::List:
      p.setPen(Stroke(grey, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 1.5, 11, 13));
      p.setPen(Stroke(blue, 1.2));
      DrawLines(p, 4.5, 11.5, {4.5, 7, 9.5, 12});
      break;
    case TShape::Plus:
      p.setPen(Stroke(green, 3));
      p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
      p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
      break;
    case TShape::Minus:
      p.setPen(Stroke(red, 3));
      p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
      break;
    case TShape::Folder:
      p.setPen(Stroke(QColor(0x9a, 0x74, 0x14), 1));
      p.setBrush(QColor(0xf2, 0xc9, 0x4c));
      p.drawPolygon(QPolygonF() << QPointF(1.5, 3.5) << QPointF(6, 3.5) << QPointF(7.5, 5) << QPointF(14.5, 5)
                                << QPointF(14.5, 13.5) << QPointF(1.5, 13.5));
      break;
    case TShape::Disk:
      p.setPen(Stroke(QColor(0x1c, 0x2f, 0x4a), 1));
      p.setBrush(QColor(0x3b, 0x5f, 0x91));
      p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4, 1.5, 8, 5));
      p.setBrush(QColor(0xd0, 0xd6, 0xde));
      p.drawRect(QRectF(3.5, 9, 9, 5.5));
      break;
    case TShape::Sigma:
      p.setPen(Stroke(blue, 2));
      p.drawPolyline(QPolygonF() << QPointF(12.5, 3) << QPointF(3.5, 3) << QPointF(8.5, 8) << QPointF(3.5, 13)
                                 << QPointF(12.5, 13));
      break;
    case TShape::Coin:
      p.setPen(Stroke(QColor(0x9a, 0x74, 0x14), 1.2));
      p.setBrush(QColor(0xf2, 0xc9, 0x4c));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setPen(Stroke(QColor(0x7a, 0x5a, 0x0c), 1.4));
      p.drawLine(QPointF(8, 4), QPointF(8, 12));
      p.drawLine(QPointF(5.5, 6), QPointF(10.5, 6));
      p.drawLine(QPointF(5.5, 10), QPointF(10.5, 10));
      break;
    case TShape::Play:
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      p.drawPolygon(QPolygonF() << QPointF(4, 2) << QPointF(13.5, 8) << QPointF(4, 14));
      break;
    case TShape::ArrowLeft:
      DrawArrow(p, true, blue);
      break;
    case TShape::ArrowRight:
      DrawArrow(p, false, blue);
      break;
    case TShape::BarCode: {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      constexpr qreal kBars[][2] = {{1.5, 1.0}, {3.5, 0.6}, {5, 1.6}, {7.5, 0.6}, {9, 1.0}, {11, 1.6}, {13.5, 0.8}};
      for (const auto& bar : kBars) p.drawRect(QRectF(bar[0], 2.5, bar[1], 11));
      break;
    }
    case TShape::Bin:
      p.setPen(Stroke(grey, 1.1));
      p.setBrush(QColor(0xc9, 0xd1, 0xd9));
      p.drawPolygon(QPolygonF() << QPointF(3.5, 4.5) << QPointF(12.5, 4.5) << QPointF(11.5, 14.5)
                                << QPointF(4.5, 14.5));
      p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
      p.drawLine(QPointF(6.5, 1.5), QPointF(9.5, 1.5));
      p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12.5));
      p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
      break;
    case TShape::Exchange:
      p.setPen(Stroke(green, 1.8));
      p.drawLine(QPointF(2.5, 5), QPointF(12.5, 5));
      p.drawPolyline(QPolygonF() << QPointF(10, 2.5) << QPointF(12.5, 5) << QPointF(10, 7.5));
      p.setPen(Stroke(blue, 1.8));
      p.drawLine(QPointF(13.5, 11), QPointF(3.5, 11));
      p.drawPolyline(QPolygonF() << QPointF(6, 8.5) << QPointF(3.5, 11) << QPointF(6, 13.5));
      break;
    case TShape::Sheet:
      p.setPen(Stroke(grey, 1));
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF() << QPointF(3.5, 1.5) << QPointF(10, 1.5) << QPointF(12.5, 4) << QPointF(12.5, 14.5)
                                << QPointF(3.5, 14.5));
      p.setPen(Stroke(grey, 0.8));
      DrawLines(p, 5.5, 10.5, {6, 8.5, 11});
      break;
    case TShape::Reload:
    case TShape::Reset: {
      const QColor colour = shape == TShape::Reload ? green : blue;
      p.setPen(Stroke(colour, 1.8));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawPolygon(QPolygonF() << QPointF(9.5, 0.5) << QPointF(13.5, 3.2) << QPointF(9, 5.5));
      break;
    }
    case TShape::Scales:
      p.setPen(Stroke(grey, 1.2));
      p.drawLine(QPointF(8, 2), QPointF(8, 14));
      p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
      p.drawLine(QPointF(5, 14), QPointF(11, 14));
      p.setBrush(QColor(0xf2, 0xc9, 0x4c));
      p.drawChord(QRectF(0.5, 5, 6, 5), 180 * 16, 180 * 16);
      p.drawChord(QRectF(9.5, 5, 6, 5), 180 * 16, 180 * 16);
      break;
    case TShape::Gear: {
      p.setPen(Qt::NoPen);
      p.setBrush(grey);
      p.save();
      p.translate(8, 8);
      for (int tooth = 0; tooth < 8; ++tooth) {
        p.drawRect(QRectF(-1.3, -7.5, 2.6, 3.5));
        p.rotate(45);
      }
      p.restore();
      p.drawEllipse(QPointF(8, 8), 5, 5);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 8), 2, 2);
      break;
    }
    case TShape::Book:
      p.setPen(Stroke(QColor(0x1c, 0x2f, 0x4a), 1));
      p.setBrush(QColor(0x3b, 0x8f, 0x6b));
      p.drawRect(QRectF(2.5, 1.5, 11, 13));
      p.setPen(Stroke(Qt::white, 1));
      DrawLines(p, 5, 11, {5, 7.5});
      break;
    case TShape::Padlock:
      DrawPadlock(p, false);
      break;
    case TShape::PadlockOpen:
      DrawPadlock(p, true);
      break;
    case TShape::Person:
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      p.drawEllipse(QPointF(8, 4.5), 3, 3);
      p.drawChord(QRectF(2, 8.5, 12, 12), 0, 180 * 16);
      break;
  }
}

QPixmap Draw(TShape shape, int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(side / kGrid, side / kGrid);
  DrawShape(painter, shape);
  return pixmap;
}

}  // namespace

QIcon ButtonGlyph(int image_index) {
  if (image_index < 0 || image_index >= kButtonImageCount) return {};
  const TShape shape = kButtonShapes[image_index];
  if (shape == TShape::None) return {};
  QIcon icon;
  for (int side : {16, 32}) icon.addPixmap(Draw(shape, side));
  return icon;
}

QIcon Image16x16(int position) {
  TShape shape = TShape::None;
  switch (position) {
    case 0: shape = TShape::ArrowLeft; break;
    case 1: shape = TShape::ArrowRight; break;
    case 2: shape = TShape::Cross; break;
    case 3: shape = TShape::Printer; break;
    case 4: shape = TShape::Funnel; break;
    case 5: shape = TShape::Plus; break;
    case 6: shape = TShape::Sheet; break;
    case 7: shape = TShape::Bin; break;
    case 8: shape = TShape::Disk; break;
    case 27: shape = TShape::Door; break;
    default: break;
  }
  if (shape == TShape::None) return {};
  QIcon icon;
  icon.addPixmap(Draw(shape, 16));
  return icon;
}

QPixmap KelvoPicture(TKelvoPicture picture, int side) {
  return Draw(picture == TKelvoPicture::Locked ? TShape::Padlock : TShape::PadlockOpen, side);
}

void InstallButtonGlyphs() { SetButtonGlyphSource(ButtonGlyph); }
