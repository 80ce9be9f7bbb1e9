/*
 * Fills three menus from one item table, looks their items up by object name, takes branch menus
 * out again and reads the custom-report index from a text file. A sub-menu is represented by its
 * menuAction, which carries the item's name, so a lookup treats it like a plain item. Building
 * comes first and trimming second, and nothing here puts a removed menu back.
 */
#include "core/shell/menu_data_module.h"

#include <map>
#include <string>

#include <QAction>
#include <QFile>
#include <QMenu>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/menu_tables.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int32_t kCustomReportContext = 1580;

void AppendDepthFirst(const QMenu* menu, std::vector<QAction*>& items) {
  for (QAction* action : menu->actions()) {
    if (ComponentHelpContext(action) == kCustomReportContext) continue;
    items.push_back(action);
    if (action->menu() != nullptr) AppendDepthFirst(action->menu(), items);
  }
}

void RemoveTopMenu(QMenu* menu, const char* name) {
  if (menu == nullptr) return;
  QAction* item = TMenuDataModule::FindItem(menu, name);
  if (item == nullptr) return;
  QMenu* sub = item->menu();
  menu->removeAction(item);
  delete sub;  // its menuAction goes with it
}

}  // namespace

// The parent names are collected first because a row must be made either a QMenu or a plain
// QAction at the moment it is created. The rows are then placed in a single pass, so a parent has
// to stand before its children in the table.
void BuildDesignedMenu(QMenu* menu) {
  std::map<std::string, QMenu*> menus;
  menus[""] = menu;
  // An item is a sub-menu when some item names it as its parent.
  std::map<std::string, bool> is_parent;
  for (const TMenuItemDef& def : AdminMenuItems()) {
    if (def.Parent != nullptr) is_parent[def.Parent] = true;
  }
  for (const TMenuItemDef& def : AdminMenuItems()) {
    // For an unknown parent name operator[] adds a null entry and the row is skipped; it is not
    // retried if the parent turns up later.
    QMenu* parent = menus[def.Parent != nullptr ? def.Parent : ""];
    if (parent == nullptr) continue;
    const QString caption = QString::fromUtf8(def.Caption);
    QAction* action = nullptr;
    if (def.Name == nullptr) {
      action = parent->addSeparator();
    } else if (is_parent.contains(def.Name)) {
      auto* sub = new QMenu(caption, parent);
      sub->setObjectName(QString::fromLatin1(def.Name) + QStringLiteral("_Items"));
      action = sub->menuAction();
      parent->addAction(action);
      menus[def.Name] = sub;
    } else {
      action = new QAction(caption, parent);
      parent->addAction(action);
    }
    if (def.Name != nullptr) action->setObjectName(QString::fromLatin1(def.Name));
    // A dynamic property: the design-time HelpContext is a control's, and
    // menu items are actions, not controls.
    if (def.HelpContext != 0) action->setProperty("HelpContext", def.HelpContext);
  }
}

std::vector<QAction*> MenuItemsDepthFirst(const QMenu* menu) {
  std::vector<QAction*> items;
  if (menu != nullptr) AppendDepthFirst(menu, items);
  return items;
}

TMenuDataModule::TMenuDataModule(QObject* parent)
    : QObject(parent),
      admin_(std::make_unique<QMenu>()),
      template_(std::make_unique<QMenu>()),
      copy_(std::make_unique<QMenu>()),
      sistema_(std::make_unique<QMenu>()) {
  setObjectName(QStringLiteral("MenuDataModule"));
  admin_->setObjectName(QStringLiteral("AdminMenu"));
  template_->setObjectName(QStringLiteral("TemplateMenu"));
  copy_->setObjectName(QStringLiteral("CopyMenuActual"));
  sistema_->setObjectName(QStringLiteral("SistemaMenu"));
  // SistemaMenu gets a name but no items here; these three start out identical.
  BuildDesignedMenu(admin_.get());
  BuildDesignedMenu(template_.get());
  BuildDesignedMenu(copy_.get());
}

// Defined here because the header only forward-declares QMenu, and unique_ptr needs the full type
// to delete it.
TMenuDataModule::~TMenuDataModule() = default;

QAction* TMenuDataModule::Item(const char* name) const { return FindItem(admin_.get(), name); }

QAction* TMenuDataModule::FindItem(const QMenu* menu, const char* name) {
  if (menu == nullptr) return nullptr;
  // findChild searches the whole tree below the menu, so items in nested sub-menus are found too.
  return menu->findChild<QAction*>(QString::fromLatin1(name));
}

// Removal is cumulative: a call with 0 followed by one with 1 still leaves both branch menus out.
// CopyMenuActual is not trimmed.
void TMenuDataModule::InitMenuDeSucursales(int32_t tipo_sucursal) {
  for (QMenu* menu : {admin_.get(), template_.get()}) {
    switch (tipo_sucursal) {
      case 0:
        RemoveTopMenu(menu, kMenuCasaMatriz);
        RemoveTopMenu(menu, kMenuSucursal);
        break;
      case 1:
        RemoveTopMenu(menu, kMenuSucursal);
        break;
      case 2:
        RemoveTopMenu(menu, kMenuCasaMatriz);
        break;
      default:
        break;
    }
  }
}

void TMenuDataModule::LoadMenuIndex() {
  StringMenu.clear();
  const TKelvoSettings& s = Settings();
  const std::string stored = s.DATABASEPATH + s.REPORTCONFIGPATH + "GENMENU" + s.EXTCONFGEN;
  if (!FileExists(stored)) return;
  StringMenu = ReadMenuFile(stored);
}

QStringList ReadMenuFile(const std::string& file) {
  QStringList lines;
  QFile input(QString::fromStdString(ResolvePath(file)));
  if (!input.open(QIODevice::ReadOnly)) return lines;
  // The report generator and whoever writes the add-on file use the
  // single-byte code page.
  while (!input.atEnd()) {
    // readLine keeps the line end, which the loop below strips, so "ABC" with CR LF gives "ABC". A
    // blank line is kept as an empty string, so positions in the list match lines in the file.
    QByteArray line = input.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    lines << QString::fromStdString(Win1252ToUtf8(line.toStdString()));
  }
  return lines;
}
