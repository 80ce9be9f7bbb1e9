// TMenuBar: the main window's menu bar. It shows the top items of a menu,
// each opening its sub-menu; the items' "&" letters open them with Alt, and
// the arrow keys move between menus and items as on any menu bar.
#pragma once

#include <QMenuBar>
#include <QPointer>

class QMenu;

class TMenuBar : public QMenuBar {
  Q_OBJECT

 public:
  explicit TMenuBar(QWidget* parent = nullptr);

  // Shows `menu`: nothing when it is already shown; otherwise the bar is
  // emptied and, for a menu with items, shows each top item (it follows the
  // item's caption, visibility and enabled state). nullptr shows no menu.
  void SetMenu(QMenu* menu);
  QMenu* Menu() const { return menu_; }

 private:
  QPointer<QMenu> menu_;
};
