#include "core/widgets/screen_fit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

// The frame the window manager puts around the window. Before the window
// was first mapped it is not known: a title bar and thin borders are
// assumed, so that the caption never ends up above the screen.
QMargins FrameOf(const QWidget& window) {
  if (const QWindow* handle = window.windowHandle()) {
    const QMargins known = handle->frameMargins();
    if (!known.isNull()) return known;
  }
  const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return {6, std::max(bar, 20) + 10, 6, 6};
}

// Moves [start, start + length) into [low, high): to the far edge when it
// overhangs it, then to the near one (a window too large keeps its top and
// left edges on the screen).
int Shift(int start, int length, int low, int high) {
  int delta = 0;
  if (start + length > high) delta = high - (start + length);
  if (start + delta < low) delta = low - start;
  return delta;
}

}  // namespace

void FitInAvailableScreen(QWidget& window, bool shrink) {
  if (!window.isWindow() || (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen |
                                                      Qt::WindowMinimized))) {
    return;
  }
  // The screen the window is on by its place; a dialog centred on its owner
  // is on the owner's screen even before its own window knows it.
  QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameOf(window);
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  if (shrink && (window.width() > room.width() || window.height() > room.height())) {
    window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
  }
  const QRect outer = window.geometry().marginsAdded(frame);
  const int dx = Shift(outer.left(), outer.width(), area.left(), area.left() + area.width());
  const int dy = Shift(outer.top(), outer.height(), area.top(), area.top() + area.height());
  if (dx != 0 || dy != 0) window.move(window.pos() + QPoint(dx, dy));
}
