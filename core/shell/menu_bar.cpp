#include "core/shell/menu_bar.h"

#include <QAction>
#include <QMenu>

TMenuBar::TMenuBar(QWidget* parent) : QMenuBar(parent) {
  setObjectName(QStringLiteral("MenuBar1"));
  // The bar belongs to its window on every desktop, never a global one.
  setNativeMenuBar(false);
}

void TMenuBar::SetMenu(QMenu* menu) {
  if (menu == menu_) return;
  clear();
  menu_ = menu;
  if (menu == nullptr) return;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    addAction(item);
  }
}
