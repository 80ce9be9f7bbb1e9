#include "core/widgets/tcolor.h"

#include <QGuiApplication>
#include <QPalette>

QColor TColorToQColor(int32_t color) {
  const auto value = static_cast<uint32_t>(color);
  if ((value >> 24) == 0xFF) {
    const QPalette palette = QGuiApplication::palette();
    switch (value & 0xFF) {
      // Titles and chosen rows are written in white over clActiveCaption:
      // the highlight keeps them readable, the window colour did not.
      case 2: return palette.color(QPalette::Highlight);      // clActiveCaption
      case 5: return palette.color(QPalette::Base);           // clWindow
      case 8: return palette.color(QPalette::Text);           // clWindowText
      case 13: return palette.color(QPalette::Highlight);     // clHighlight
      case 14: return palette.color(QPalette::HighlightedText);
      case 15: return palette.color(QPalette::Button);        // clBtnFace
      default: return palette.color(QPalette::Window);
    }
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

int32_t QColorToTColor(const QColor& color) {
  return static_cast<int32_t>(static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
                              (static_cast<uint32_t>(color.blue()) << 16));
}
