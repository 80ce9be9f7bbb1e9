// TKelvoFileMenuForm: the base of the main window. It holds the status bar
// MenuStatusBar (seven panels; panel 0 shows hints), the cool bar with the
// menu bar MenuBar1 and the tool bar ToolBar1, the three background images
// (ImageDown, ImageRight, ImageCentro) on the central panel, and the
// menu-configuration tree TreeMenuConfig (hidden in the main window) with
// its pop-up menu.
//
// The tree edits SourceMenu: each node is an item of it, checked when the
// item is enabled. Checking or unchecking a node enables or disables its
// item; a "-" node cannot be edited; an edited caption is cut to 40
// characters and an emptied one takes the item's caption back; a node
// expands only while checked; the "-" key is swallowed; first-level nodes are
// bold.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include "core/widgets/eform.h"

class QLabel;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TMenuBar;

class TKelvoFileMenuForm : public TEForm {
  Q_OBJECT

 public:
  static constexpr int kStatusPanels = 7;

  explicit TKelvoFileMenuForm(QWidget* parent = nullptr);

  // Base creation: status panel 6 := FechaSistema.
  void FormCreate() override;

  // Applies a visibility list to `menu` (format of the stored menu
  // visibility): the items in depth-first order take, line by line, the
  // caption (the line without its last character) and the visibility (last
  // character "1"); items beyond the list are hidden.
  void AddOptions(QMenu* menu, const QStringList& lines);

  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;

  // Fills the menu-configuration tree from a menu.
  void LoadMenuTree(QMenu* source);
  // The pop-up commands of the tree: 0 expand all, 1 collapse all, 2 check
  // all, 3 uncheck all, 4 restore the defaults (OkDefecto, close).
  void TreeCommand(int tag);

  QStatusBar* MenuStatusBar = nullptr;
  TMenuBar* MenuBar1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QWidget* CoolBar1 = nullptr;
  QWidget* PanelCentral = nullptr;  // the area of the background images
  QLabel* ImageDown = nullptr;
  QLabel* ImageRight = nullptr;
  QLabel* ImageCentro = nullptr;
  QTreeWidget* TreeMenuConfig = nullptr;
  QMenu* TreePopup = nullptr;

  QPoint PosMouse;
  bool OkDefecto = false;
  QPointer<QMenu> SourceMenu;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  // Keeps ImageDown centred left of ImageRight, ImageRight 15 pixels from
  // the right edge and ImageCentro centred.
  void PlaceImages();

 private:
  void AddTreeNodes(QMenu* menu, QTreeWidgetItem* parent);
  void TreeItemChanged(QTreeWidgetItem* node, int column);
  void SetAllChecked(bool checked);

  QList<QLabel*> panels_;
  bool filling_tree_ = false;
};
