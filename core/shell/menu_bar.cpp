#include "core/shell/menu_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

TMenuBar::TMenuBar(QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("MenuBar1"));
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setStyleSheet(QStringLiteral("QToolBar { border: 0px; }"));
}

void TMenuBar::SetMenu(QMenu* menu) {
  if (menu == menu_) return;
  clear();
  menu_ = menu;
  if (menu == nullptr) return;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    // The button shows the item itself: caption, visibility and enabled
    // state follow it, and a click opens its sub-menu.
    addAction(item);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(item))) {
      button->setPopupMode(QToolButton::InstantPopup);
      button->setAutoRaise(true);
      button->setObjectName(QStringLiteral("Boton_") + item->objectName());
      // Alt and the caption's marked letter open the menu, as on a menu bar.
      button->setShortcut(QKeySequence::mnemonic(item->text()));
      connect(item, &QAction::changed, button,
              [button, item] { button->setShortcut(QKeySequence::mnemonic(item->text())); });
    }
  }
}
