// TMenuDataModule: the menus of the main window. AdminMenu is the live menu
// whose top items the menu bar shows as buttons; TemplateMenu and
// CopyMenuActual are copies of the designed menu (the menu-configuration
// window edits a copy and compares with the template); SistemaMenu is the
// system menu; StringMenu holds the custom-report index.
//
// Every menu is built from the designed table (menu_tables.h). Items are
// QActions with the table's object names; a menu item with sub-items is a
// QMenu whose menuAction carries the name. Tags and help contexts are the
// components' Tag and HelpContext (kelvo_prop.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;

class TMenuDataModule : public QObject {
  Q_OBJECT

 public:
  explicit TMenuDataModule(QObject* parent = nullptr);
  ~TMenuDataModule() override;

  QMenu* AdminMenu() const { return admin_.get(); }
  QMenu* TemplateMenu() const { return template_.get(); }
  QMenu* CopyMenuActual() const { return copy_.get(); }
  QMenu* SistemaMenu() const { return sistema_.get(); }
  QStringList StringMenu;

  // The item of AdminMenu with that object name (a sub-menu's menuAction),
  // or nullptr.
  QAction* Item(const char* name) const;
  // The same in another menu built from the table.
  static QAction* FindItem(const QMenu* menu, const char* name);

  // Frees the branch menus that do not fit the branch role in AdminMenu and
  // TemplateMenu: 0 both, 1 "Sucu&rsales", 2 "S&ucursales", others none.
  void InitMenuDeSucursales(int32_t tipo_sucursal);

  // (Re)loads StringMenu from DATABASEPATH + REPORTCONFIGPATH + "GENMENU" +
  // EXTCONFGEN when that file exists; empties it otherwise.
  void LoadMenuIndex();

 private:
  std::unique_ptr<QMenu> admin_;
  std::unique_ptr<QMenu> template_;
  std::unique_ptr<QMenu> copy_;
  std::unique_ptr<QMenu> sistema_;
};

// The lines of a menu file (`file` as the settings name it): read in the
// single-byte code page, line ends dropped; empty when it cannot be read.
QStringList ReadMenuFile(const std::string& file);

// Builds the designed menu into `menu` (top items are sub-menus of it).
void BuildDesignedMenu(QMenu* menu);

// The items of a menu in depth-first order (an item, then its sub-items,
// before the next item), separators included, leaving out items of help
// context 1580 (custom reports) and their sub-items: the order of the stored
// menu visibility lines.
std::vector<QAction*> MenuItemsDepthFirst(const QMenu* menu);
