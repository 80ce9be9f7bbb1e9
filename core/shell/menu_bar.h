// TMenuBar: a flat tool bar that shows the top items of a menu as grouped,
// auto-sized buttons with captions; each button opens its item's sub-menu.
#pragma once

#include <QPointer>
#include <QToolBar>

class QMenu;

class TMenuBar : public QToolBar {
  Q_OBJECT

 public:
  explicit TMenuBar(QWidget* parent = nullptr);

  // Shows `menu`: nothing when it is already shown; otherwise the buttons
  // are freed and, for a menu with items, one button per top item is made
  // (it follows the item's caption, visibility and enabled state). nullptr
  // shows no menu.
  void SetMenu(QMenu* menu);
  QMenu* Menu() const { return menu_; }

 private:
  QPointer<QMenu> menu_;
};
