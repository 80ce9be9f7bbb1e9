#include "core/widgets/tcolor.h"

#include <QApplication>
#include <QPalette>

QColor TColorToQColor(int32_t color) {
  const auto value = static_cast<uint32_t>(color);
  if ((value >> 24) == 0xFF) {
    // Only the colours the browser draws with are system colours here.
    const QPalette palette = QApplication::palette();
    switch (value & 0xFFu) {
      case 2: return palette.color(QPalette::Highlight);  // active caption
      case 5: return palette.color(QPalette::Base);       // window
      default: return palette.color(QPalette::Window);
    }
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}
